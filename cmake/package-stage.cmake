# Run by cpack once it has installed kestrel into its staging folder, before
# it builds the Debian package: adds what a Debian package carries beside the
# installed tree and works out the library dependencies.
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(docs "${root}/${CPACK_KESTREL_DOCDIR}")

# Debian compresses manual pages and changelogs; -n keeps names and times out
# of the header so that the same tree gives the same package.
function(kestrel_gzip file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endfunction()

kestrel_gzip("${root}/${CPACK_KESTREL_MANDIR}/man6/kestrel.6")

file(READ "${CPACK_KESTREL_LICENSE}" licence)
file(WRITE "${docs}/copyright" "kestrel ${CPACK_PACKAGE_VERSION}\n\n${licence}")
file(REMOVE "${docs}/LICENSE")

file(WRITE "${docs}/changelog"
     "kestrel (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
     "  * Release ${CPACK_PACKAGE_VERSION}.\n\n"
     " -- ${CPACK_PACKAGE_CONTACT}  ${CPACK_KESTREL_CHANGELOG_DATE}\n")
kestrel_gzip("${docs}/changelog")

# dpkg-shlibdeps wants a debian/control beside it, even an empty one.
set(work "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")
file(MAKE_DIRECTORY "${work}/debian")
file(TOUCH "${work}/debian/control")
execute_process(COMMAND dpkg-shlibdeps -O -e "${root}/${CPACK_KESTREL_PROGRAM}"
                WORKING_DIRECTORY "${work}"
                OUTPUT_VARIABLE shlibs
                ERROR_VARIABLE shlibs_errors
                RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT shlibs MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps (from dpkg-dev) failed: ${shlibs_errors}")
endif()
set(depends "${CMAKE_MATCH_1}")
# A 32-bit build on a 64-bit host links the host's multilib copies
# (libc6-i386, lib32stdc++6); on an i386 system the same libraries are the
# native packages.
if(CPACK_DEBIAN_PACKAGE_ARCHITECTURE STREQUAL "i386")
  string(REGEX REPLACE "(^|, )lib32" "\\1lib" depends "${depends}")
  string(REPLACE "libc6-i386" "libc6" depends "${depends}")
endif()
string(REPLACE ", " ";" depends "${depends}")
list(SORT depends)
list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
