// Loading every dictionary file that matches a pattern, as DictDB_InitSysDict
// does, with the loader of one file as a parameter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kivdict/kivdict.h"

namespace kivdict {

// Room for a full path, its terminating zero included (the Windows MAX_PATH).
inline constexpr std::size_t kDictPathCapacity = 260;

// Loads one file given by its full path; 0 on success, else a status code.
using DictFileLoadFn = std::int32_t (*)(const char *path);

// Enumerates the files that match pattern (directories are skipped), sorts
// their names byte-wise and calls loadFile with each full path in that order.
// Returns KIVDICT_E_NO_MATCH when nothing matches, when pattern is null, or
// when it does not fit into kDictPathCapacity bytes with its terminator; then
// loadFile is never called. Otherwise every file is tried, and the result is
// the last non-zero code, or KIVDICT_OK. A file whose full path does not fit
// into kDictPathCapacity bytes is not passed to loadFile and counts as failing
// with KIVDICT_E_LOAD. A name that cannot be kept for lack of memory is left
// out without a report.
KivDictStatus DictDir_LoadFiles(const char *pattern, DictFileLoadFn loadFile);

}  // namespace kivdict
