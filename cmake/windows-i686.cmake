# Windows i686 cross build with MinGW-w64 (Debian's g++-mingw-w64-i686).
# Produces kivdict.dll with its import library; the test programs run under
# Wine (wine32) in the 32-bit prefix of scripts/wine-run.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KIVDICT_MINGW_TRIPLET i686-w64-mingw32)
set(KIVDICT_WINE_ARGS "")
include("${CMAKE_CURRENT_LIST_DIR}/windows-mingw.cmake")
