# Windows x86_64 cross build with MinGW-w64 (Debian's g++-mingw-w64-x86-64).
# Produces the 64-bit kivdict.dll with its import library; the test programs
# run under Wine (wine64) in the 64-bit prefix of scripts/wine-run.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KIVDICT_MINGW_TRIPLET x86_64-w64-mingw32)
set(KIVDICT_WINE_ARGS --win64)
include("${CMAKE_CURRENT_LIST_DIR}/windows-mingw.cmake")
