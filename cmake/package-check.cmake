# Read by cpack before it installs or builds anything: the Debian package's
# library dependencies come from dpkg-shlibdeps, so without it cpack stops here
# with what to install, rather than after staging with a confusing error.
find_program(KESTREL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT KESTREL_DPKG_SHLIBDEPS)
  message(FATAL_ERROR "The Debian package needs dpkg-shlibdeps, from the package dpkg-dev. "
                      "Install it as root: apt-get install --no-install-recommends dpkg-dev")
endif()
