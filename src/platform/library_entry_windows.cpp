// The shared library's entry routine. Loading and unloading do no work of
// their own: everything starts with an export call, and nothing is released
// at unload unless the host has called DictDB_CleanUpSysDict.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
