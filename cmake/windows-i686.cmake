# Windows i686 cross build with MinGW-w64 (Debian's g++-mingw-w64-i686).
# Produces kivdict.dll with its import library; the test programs run under
# Wine (wine32) through scripts/wine-run, which CMake uses as the emulator for
# tests and for GoogleTest's test discovery.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KIVDICT_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KIVDICT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KIVDICT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KIVDICT_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${KIVDICT_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${KIVDICT_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")
set(CMAKE_DLLTOOL ${KIVDICT_MINGW_TRIPLET}-dlltool CACHE FILEPATH "")

# Look for libraries and headers only in the MinGW tree; programs on the
# build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${KIVDICT_MINGW_TRIPLET})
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
# way wherever the tests are started from.
find_program(KIVDICT_WINE NAMES wine)
if(KIVDICT_WINE)
  get_filename_component(_kivdict_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${_kivdict_root}/scripts/wine-run")
endif()
