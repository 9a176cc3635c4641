// The system dictionary of the ten exports: the one instance that the
// contract requires, and its resource information as DictDB_GetResInfo hands
// it out.
#pragma once

#include <cstdint>

#include "index/system_dictionary.h"

namespace kivdict {

// The system dictionary that the exports load, search and release (defined
// with them, in exports.cpp). In-process clients that load through
// DictDir_LoadFiles or DictFile_Load with an observer of their own (the
// tool, tests) load into it, so that the exports see what they loaded.
SystemDictionary &SysDict_Instance();

// The resource number, name and description of dictionary; the name is
// "(undefined)" and the description "" when none was loaded, the same
// constant texts every time. The texts stay the library's.
void SysDict_GetResInfo(const SystemDictionary &dictionary, std::uint32_t *number,
                        const char **name, const char **description);

}  // namespace kivdict
