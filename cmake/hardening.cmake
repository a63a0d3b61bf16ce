# The hardening flags of Debian's own packages, as `DEB_BUILD_MAINT_OPTIONS=
# hardening=+all dpkg-buildflags` gives them on Debian 12: checked string and
# memory functions (_FORTIFY_SOURCE), format checks, relocations resolved at
# start and then made read-only (RELRO, BIND_NOW), a position-independent
# program, and a stack protector; lintian looks in a package for the first,
# the relocations and the position-independent program. On for every GCC or
# Clang build but the browser's, except the stack protector: it costs the
# search 1 to 2 % of its speed (doc/packaging.md), so it is on only where
# asked for, as the Debian package asks for it.
option(KESTREL_HARDENING "Build with Debian's hardening flags" ON)
option(KESTREL_STACK_PROTECTOR "With KESTREL_HARDENING, the stack protector too (as Debian's packages)" OFF)

if(KESTREL_HARDENING AND NOT EMSCRIPTEN AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wformat -Werror=format-security)
  # The checked functions need the optimiser, and the sanitizers (ours, or
  # the fuzzer's in CXXFLAGS) check the same calls their own way. A level
  # given in CXXFLAGS (by dpkg-buildflags, say) stands.
  if(NOT KESTREL_SANITIZE AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE|-fsanitize=")
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endif()
  if(KESTREL_STACK_PROTECTOR)
    add_compile_options(-fstack-protector-strong)
  endif()
  add_link_options(-Wl,-z,relro -Wl,-z,now)
  # Position-independent programs need no flag: Debian's compilers (like
  # those of most distributions) build them by default.
endif()
