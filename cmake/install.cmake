# Installs kestrel the way Debian's chess engines are laid out: the program in
# games/, a manual page in section 6, the plugin file through which xboard
# lists installed engines, and the README and licence with the documentation.
include(GNUInstallDirs)

set(KESTREL_INSTALL_GAMESDIR "games" CACHE STRING "Where the program is installed, relative to the prefix")
set(KESTREL_INSTALL_PLUGINDIR "${CMAKE_INSTALL_DATAROOTDIR}/games/plugins/xboard"
    CACHE STRING "Where xboard's engine plugin file is installed, relative to the prefix")
string(TIMESTAMP KESTREL_DATE "%Y-%m-%d" UTC)

install(TARGETS kestrel RUNTIME DESTINATION "${KESTREL_INSTALL_GAMESDIR}")

# The manual page and the plugin name the program by its full installed path,
# which is known only when installing: cpack and `cmake --install --prefix`
# choose their own prefix. Both are filled in then, into the build folder.
set(KESTREL_STAGED "${CMAKE_CURRENT_BINARY_DIR}/installed")
install(CODE "
  function(kestrel_full_path out dir)
    if(IS_ABSOLUTE \"\${dir}\")
      set(\${out} \"\${dir}\" PARENT_SCOPE)
    else()
      set(\${out} \"\${CMAKE_INSTALL_PREFIX}/\${dir}\" PARENT_SCOPE)
    endif()
  endfunction()
  kestrel_full_path(KESTREL_GAMES \"${KESTREL_INSTALL_GAMESDIR}\")
  kestrel_full_path(KESTREL_PLUGINS \"${KESTREL_INSTALL_PLUGINDIR}\")
  kestrel_full_path(KESTREL_DOCS \"${CMAKE_INSTALL_DOCDIR}\")
  set(KESTREL_PROGRAM \"\${KESTREL_GAMES}/kestrel\")
  set(KESTREL_PLUGIN \"\${KESTREL_PLUGINS}/kestrel.eng\")
  set(KESTREL_ENGINE_COMMAND \"\${KESTREL_PROGRAM}\")
  set(KESTREL_VERSION \"${PROJECT_VERSION}\")
  set(KESTREL_DATE \"${KESTREL_DATE}\")
  foreach(pair \"doc/kestrel.6.in;kestrel.6\" \"data/kestrel.eng.in;kestrel.eng\")
    list(GET pair 0 template)
    list(GET pair 1 name)
    file(READ \"${PROJECT_SOURCE_DIR}/\${template}\" text)
    string(CONFIGURE \"\${text}\" text @ONLY)
    file(WRITE \"${KESTREL_STAGED}/\${name}\" \"\${text}\")
  endforeach()
")
install(FILES "${KESTREL_STAGED}/kestrel.6" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
install(FILES "${KESTREL_STAGED}/kestrel.eng" DESTINATION "${KESTREL_INSTALL_PLUGINDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
