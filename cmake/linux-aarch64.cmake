# Linux aarch64, cross-built on an x86_64 host: clang for the target
# aarch64-linux-gnu, linked by lld, against Debian's arm64 multiarch packages
# (libc6-dev:arm64, libstdc++-12-dev:arm64, libgcc-12-dev:arm64,
# libtomcrypt-dev:arm64, libcsv-dev:arm64, libgtest-dev:arm64,
# libgmock-dev:arm64). Debian 12's aarch64 cross gcc would remove
# g++-multilib; clang with the multiarch libraries installs beside it. The
# programs run under qemu-user (qemu-aarch64), which CMake puts before every
# program of the build that it runs: the sample packing, the test discovery
# and the tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-fuse-ld=lld")
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")

# The arm64 dynamic loader and libraries are those of the multiarch packages
# (/lib/ld-linux-aarch64.so.1, /usr/lib/aarch64-linux-gnu), so qemu needs no
# -L prefix; and no binfmt registration is asked of the machine: the tests
# that start the tool or an example start it under the same emulator.
find_program(KIVDICT_QEMU_AARCH64 qemu-aarch64)
if(NOT KIVDICT_QEMU_AARCH64)
  message(FATAL_ERROR "KivDict: the linux-aarch64 build runs its programs under qemu-aarch64 "
                      "(Debian: qemu-user; scripts/install-deps installs it)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${KIVDICT_QEMU_AARCH64}")
