// Between the tool's Windows files: UTF-8 and UTF-16, and the system's
// error texts. Windows only.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace kivdict::tool {

// path as UTF-16 for the wide-character calls; false when it is not UTF-8
// (or holds a NUL).
bool Os_Wide(std::string_view text, std::wstring *wide);
// UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Os_Narrow(std::wstring_view wide);
// The system's text for a GetLastError() value, in UTF-8, without the
// final full stop and line end.
std::string Os_Win32ErrorText(DWORD error);
// The errno value closest to a GetLastError() value (EIO when none is).
int Os_ErrnoOf(DWORD error);

}  // namespace kivdict::tool
