// The system dictionary's resource information and its release, behind
// DictDB_GetResInfo and DictDB_CleanUpSysDict.
#pragma once

#include <cstdint>

namespace kivdict {

// The resource number, name and description of SysDictState; the name is
// "(undefined)" and the description "" when none was loaded. The texts stay
// the library's.
void SysDict_GetResInfo(std::uint32_t *number, const char **name, const char **description);

// Frees the system dictionary with its index and the resource texts, and sets
// the resource number to 0. On the empty state it does nothing.
void SysDict_CleanUp();

}  // namespace kivdict
