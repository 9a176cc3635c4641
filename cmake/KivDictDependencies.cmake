# LibTomCrypt: Debian's package on Linux, found with pkg-config (the i386
# toolchain file points pkg-config at the i386 libraries). A Windows build
# provides the imported target kivdict::tomcrypt itself.
if(NOT TARGET kivdict::tomcrypt)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TOMCRYPT REQUIRED IMPORTED_TARGET libtomcrypt)
  add_library(kivdict::tomcrypt ALIAS PkgConfig::TOMCRYPT)
endif()
