// The shared library's entry routine. Loading and unloading do no work of
// their own: everything starts with an export call, and nothing is released
// at unload unless the host has called DictDB_CleanUpSysDict.
#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
