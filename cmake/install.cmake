# Installs kestrel the way Debian's chess engines are laid out: the program in
# games/, a manual page in section 6, the plugin file through which xboard
# lists installed engines, and the README, the documents it links to and the
# licence with the documentation.
include(GNUInstallDirs)

set(KESTREL_INSTALL_GAMESDIR "games" CACHE STRING "Where the program is installed, relative to the prefix")
set(KESTREL_INSTALL_PLUGINDIR "${CMAKE_INSTALL_DATAROOTDIR}/games/plugins/xboard"
    CACHE STRING "Where xboard's engine plugin file is installed, relative to the prefix")
string(TIMESTAMP KESTREL_DATE "%Y-%m-%d" UTC)

install(TARGETS kestrel RUNTIME DESTINATION "${KESTREL_INSTALL_GAMESDIR}")

# The manual page and the plugin name the program by its full installed path,
# which is known for sure only when installing: cpack and `cmake --install
# --prefix` choose their own prefix. Both are filled in then, into the build
# folder (cmake/pages.cmake). Configuring fills them in too, for this build's
# prefix, so that `man -l BUILD/kestrel.6` reads the page before any install.
function(kestrel_configured_pages)
  set(KESTREL_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
  set(KESTREL_PAGES_OUT "${CMAKE_CURRENT_BINARY_DIR}")
  set(KESTREL_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(KESTREL_GAMESDIR "${KESTREL_INSTALL_GAMESDIR}")
  set(KESTREL_PLUGINDIR "${KESTREL_INSTALL_PLUGINDIR}")
  set(KESTREL_DOCDIR "${CMAKE_INSTALL_DOCDIR}")
  set(KESTREL_VERSION "${PROJECT_VERSION}")
  include(${PROJECT_SOURCE_DIR}/cmake/pages.cmake)
endfunction()
kestrel_configured_pages()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${PROJECT_SOURCE_DIR}/doc/kestrel.6.in" "${PROJECT_SOURCE_DIR}/data/kestrel.eng.in")
set(KESTREL_STAGED "${CMAKE_CURRENT_BINARY_DIR}/installed")
install(CODE "
  set(KESTREL_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
  set(KESTREL_PAGES_OUT \"${KESTREL_STAGED}\")
  set(KESTREL_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(KESTREL_GAMESDIR \"${KESTREL_INSTALL_GAMESDIR}\")
  set(KESTREL_PLUGINDIR \"${KESTREL_INSTALL_PLUGINDIR}\")
  set(KESTREL_DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")
  set(KESTREL_VERSION \"${PROJECT_VERSION}\")
  set(KESTREL_DATE \"${KESTREL_DATE}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/pages.cmake\")
")
install(FILES "${KESTREL_STAGED}/kestrel.6" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
install(FILES "${KESTREL_STAGED}/kestrel.eng" DESTINATION "${KESTREL_INSTALL_PLUGINDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
# The documents the README links to, in the same place relative to it.
install(DIRECTORY "${PROJECT_SOURCE_DIR}/doc/" DESTINATION "${CMAKE_INSTALL_DOCDIR}/doc"
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
