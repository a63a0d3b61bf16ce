# Fills in the manual page and xboard's plugin file for one prefix: both name
# the program by its full installed path. Included by install.cmake when
# configuring (this build's prefix) and when installing (the prefix chosen
# then). Expects KESTREL_SOURCE_DIR, KESTREL_PAGES_OUT (the folder written
# to), KESTREL_PREFIX, KESTREL_GAMESDIR, KESTREL_PLUGINDIR, KESTREL_DOCDIR,
# KESTREL_VERSION and KESTREL_DATE; the folders may be relative to the prefix.
function(kestrel_full_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${KESTREL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
kestrel_full_path(KESTREL_GAMES "${KESTREL_GAMESDIR}")
kestrel_full_path(KESTREL_PLUGINS "${KESTREL_PLUGINDIR}")
kestrel_full_path(KESTREL_DOCS "${KESTREL_DOCDIR}")
set(KESTREL_PROGRAM "${KESTREL_GAMES}/kestrel")
set(KESTREL_PLUGIN "${KESTREL_PLUGINS}/kestrel.eng")
set(KESTREL_ENGINE_COMMAND "${KESTREL_PROGRAM}")
# xboard reads plugin files from two folders only. The manual page keeps the
# lines for the one case or the other: the rest begin with a request that
# does nothing and swallows the line.
get_filename_component(plugins "${KESTREL_PLUGINS}" ABSOLUTE)
if(plugins STREQUAL "/usr/share/games/plugins/xboard" OR plugins STREQUAL "/usr/local/share/games/plugins/xboard")
  set(KESTREL_IF_LISTED "")
  set(KESTREL_IF_UNLISTED ".if 0 ")
else()
  set(KESTREL_IF_LISTED ".if 0 ")
  set(KESTREL_IF_UNLISTED "")
endif()
foreach(pair "doc/kestrel.6.in;kestrel.6" "data/kestrel.eng.in;kestrel.eng")
  list(GET pair 0 template)
  list(GET pair 1 name)
  file(READ "${KESTREL_SOURCE_DIR}/${template}" text)
  string(CONFIGURE "${text}" text @ONLY)
  file(WRITE "${KESTREL_PAGES_OUT}/${name}" "${text}")
endforeach()
