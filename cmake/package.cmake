# The Debian package, built by `cpack` (or `cmake --build BUILD --target
# package`) after the build: kestrel_<version>_amd64.deb, or _i386.deb from a
# build configured with -DKESTREL_M32=ON.
set(KESTREL_PACKAGE_MAINTAINER "kestrel developers <kestrel@kestrel.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "kestrel")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${KESTREL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small chess engine for the xboard and UCI protocols")
set(CPACK_PACKAGE_DESCRIPTION "kestrel plays chess through version 1 of the xboard protocol (the Chess
Engine Communication Protocol) and through the Universal Chess Interface
(UCI). A chess interface such as xboard starts it and lists it among its
installed engines. It keeps the clock under the interface's time control,
announces mate, stalemate and draws, gives hints, takes moves back, accepts
set-up positions and prints its thinking.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xboard")
if(KESTREL_M32)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "i386")
endif()

# xboard adds only the plugin files that are newer than its saved settings,
# and dpkg gives files the package's build time: make the plugin file new.
set(KESTREL_POSTINST "${CMAKE_CURRENT_BINARY_DIR}/package/postinst")
file(WRITE "${KESTREL_POSTINST}" "#!/bin/sh
set -e
if [ \"$1\" = configure ]; then
  touch ${CPACK_PACKAGING_INSTALL_PREFIX}/${KESTREL_INSTALL_PLUGINDIR}/kestrel.eng
fi
")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${KESTREL_POSTINST}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

# What Debian wants beside the installed tree (copyright, changelog, a
# compressed manual page, the library dependencies) is added to the staging
# folder by this script, once cpack has installed into it.
if(CMAKE_VERSION VERSION_LESS 3.19)
  message(WARNING "CMake ${CMAKE_VERSION} runs no pre-build scripts: the Debian package will lack its copyright and changelog")
endif()
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/package-check.cmake")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/package-stage.cmake")
set(CPACK_KESTREL_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_KESTREL_DOCDIR "${CMAKE_INSTALL_DOCDIR}")
set(CPACK_KESTREL_MANDIR "${CMAKE_INSTALL_MANDIR}")
set(CPACK_KESTREL_PROGRAM "${KESTREL_INSTALL_GAMESDIR}/kestrel")
if(KESTREL_HARDENING AND (KESTREL_STACK_PROTECTOR OR CMAKE_CXX_FLAGS MATCHES "-fstack-protector-strong"))
  set(CPACK_KESTREL_HARDENED ON)
endif()
string(TIMESTAMP CPACK_KESTREL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

include(CPack)
