# Read by cpack before it installs or builds anything: the Debian package's
# library dependencies come from dpkg-shlibdeps, so without it cpack stops here
# with what to install, rather than after staging with a confusing error.
find_program(KESTREL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT KESTREL_DPKG_SHLIBDEPS)
  message(FATAL_ERROR "The Debian package needs dpkg-shlibdeps, from the package dpkg-dev. "
                      "Install it as root: apt-get install --no-install-recommends dpkg-dev")
endif()
# The package carries Debian's hardening in full, the stack protector
# included, which a plain build leaves out (cmake/hardening.cmake).
if(NOT CPACK_KESTREL_HARDENED)
  message(FATAL_ERROR "The Debian package is built with all of Debian's hardening flags; this build lacks "
                      "the stack protector. Configure it with -DKESTREL_STACK_PROTECTOR=ON and build it again.")
endif()
