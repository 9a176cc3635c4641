# LibTomCrypt: Debian's package on Linux, found with pkg-config (the i386
# toolchain file points pkg-config at the i386 libraries). A Windows build
# provides the imported target kivdict::tomcrypt itself. The target is
# global, so that a host project that builds KivDict as a subproject can
# link the static library, which passes LibTomCrypt on.
if(NOT TARGET kivdict::tomcrypt)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(KIVDICT_TOMCRYPT REQUIRED IMPORTED_TARGET GLOBAL libtomcrypt)
  add_library(kivdict::tomcrypt ALIAS PkgConfig::KIVDICT_TOMCRYPT)
endif()
