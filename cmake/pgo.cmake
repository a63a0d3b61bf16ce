# Profile-guided optimisation of the engine: a GCC release build first builds
# an instrumented copy of the bench in its own folder, runs its quick
# workload, and compiles kestrel_core with the branch and call counts that run
# recorded. The profile is rebuilt whenever a source changes; it lives in the
# build folder only. -DKESTREL_PGO=OFF builds without it.
option(KESTREL_PGO "Optimise kestrel_core with a profile of the quick bench (GCC release builds)" ON)
# Set only in the instrumented build: the folder its runs write the profile to.
set(KESTREL_PGO_GENERATE "" CACHE PATH "Internal: build instrumented, writing the profile here")
mark_as_advanced(KESTREL_PGO_GENERATE)

# The counts are stored by object path below the build folder, so the
# instrumented build and this one find the same names.
set(KESTREL_PGO_PREFIX -fprofile-prefix-path=${CMAKE_BINARY_DIR})

if(KESTREL_PGO_GENERATE)
  # One thread, so the single update method gives exact counts.
  target_compile_options(kestrel_core PRIVATE -fprofile-generate=${KESTREL_PGO_GENERATE}
                         ${KESTREL_PGO_PREFIX} -fprofile-update=single)
  target_link_options(kestrel_core INTERFACE -fprofile-generate=${KESTREL_PGO_GENERATE})
elseif(KESTREL_PGO AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_BUILD_TYPE STREQUAL "Release"
       AND NOT KESTREL_SANITIZE AND NOT KESTREL_TSAN AND NOT CMAKE_CROSSCOMPILING)
  set(pgo ${CMAKE_BINARY_DIR}/pgo)
  cmake_host_system_information(RESULT pgo_jobs QUERY NUMBER_OF_LOGICAL_CORES)
  file(GLOB_RECURSE pgo_inputs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/board/* ${CMAKE_SOURCE_DIR}/search/* ${CMAKE_SOURCE_DIR}/game/*
       ${CMAKE_SOURCE_DIR}/control/* ${CMAKE_SOURCE_DIR}/xboard/*
       ${CMAKE_SOURCE_DIR}/uci/* ${CMAKE_SOURCE_DIR}/app/* ${CMAKE_SOURCE_DIR}/bench/*)
  add_custom_command(
    OUTPUT ${pgo}/profile.stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${pgo}/data
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pgo}
    COMMAND ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR} -B ${pgo}/build -G ${CMAKE_GENERATOR}
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS}
            -DKESTREL_M32=${KESTREL_M32} -DKESTREL_HARDENING=${KESTREL_HARDENING}
            -DKESTREL_STACK_PROTECTOR=${KESTREL_STACK_PROTECTOR}
            -DKESTREL_TESTS=OFF -DKESTREL_PGO_GENERATE=${pgo}/data
            -DKESTREL_BENCH_TABLE=${KESTREL_BENCH_TABLE} > ${pgo}/configure.log
    # A build of its own, not a part of this one's make.
    COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS
            ${CMAKE_COMMAND} --build ${pgo}/build --target kestrel-bench --parallel ${pgo_jobs} > ${pgo}/build.log
    COMMAND ${pgo}/build/bench/kestrel-bench quick > ${pgo}/bench.log
    COMMAND ${CMAKE_COMMAND} -E touch ${pgo}/profile.stamp
    DEPENDS ${pgo_inputs} ${CMAKE_SOURCE_DIR}/CMakeLists.txt ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Profiling the quick bench for the optimised build"
    VERBATIM)
  add_custom_target(kestrel_profile DEPENDS ${pgo}/profile.stamp)
  add_dependencies(kestrel_core kestrel_profile)
  get_target_property(pgo_sources kestrel_core SOURCES)
  set_source_files_properties(${pgo_sources} PROPERTIES OBJECT_DEPENDS ${pgo}/profile.stamp)
  # Code the bench never runs (most of the protocol) has no counts: GCC
  # then optimises it for size, which is what cold code wants.
  target_compile_options(kestrel_core PRIVATE -fprofile-use=${pgo}/data ${KESTREL_PGO_PREFIX}
                         -Wno-missing-profile)
endif()
