# What the Windows toolchain files share: MinGW-w64 cross compilers for
# KIVDICT_MINGW_TRIPLET (set by windows-i686.cmake or windows-x86_64.cmake
# before they include this file), and Wine, through scripts/wine-run, as the
# emulator for the tests and for GoogleTest's test discovery.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${KIVDICT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KIVDICT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KIVDICT_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${KIVDICT_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${KIVDICT_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")
set(CMAKE_DLLTOOL ${KIVDICT_MINGW_TRIPLET}-dlltool CACHE FILEPATH "")

# Look for libraries, headers and packages only in the MinGW tree and in the
# prefixes that the project is given (CMAKE_PREFIX_PATH), so that a host
# project finds a KivDict installed for Windows with the same
# -DCMAKE_PREFIX_PATH=<prefix> as on Linux, and never a Linux one; programs
# come from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${KIVDICT_MINGW_TRIPLET} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The posix thread model, because GoogleTest needs std::mutex. Programs and
# the DLL carry their runtime (libgcc, libstdc++, winpthread) inside, so that
# they need nothing but the system's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Tests run under Wine through scripts/wine-run, which sets Wine up the same
# way wherever the tests are started from (KIVDICT_WINE_ARGS picks the
# prefix for 64-bit programs).
find_program(KIVDICT_WINE NAMES wine)
if(KIVDICT_WINE)
  get_filename_component(_kivdict_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${_kivdict_root}/scripts/wine-run" ${KIVDICT_WINE_ARGS})
endif()
