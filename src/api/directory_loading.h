// Loading every dictionary file that matches a pattern, as DictDB_InitSysDict
// does. The tool comes in here too, with an observer that learns what each
// file's load did, so that it can say which file failed and why without
// loading anything twice.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dictfile/dict_file_loader.h"
#include "index/system_dictionary.h"
#include "kivdict/kivdict.h"
#include "platform/platform.h"

namespace kivdict {

// Room for a full path, its terminating zero included (the Windows MAX_PATH).
inline constexpr std::size_t kDictPathCapacity = kPlatformPathCapacity;

// Loads one file given by its full path into dictionary: DictFile_Load, or a
// stand-in that tests give. 0 on success, else a status code.
using DictFileLoadFn = std::int32_t (*)(SystemDictionary &dictionary, const char *path,
                                        DictLoadObserver *observer);

// Enumerates the files that match pattern (directories are skipped), sorts
// their names byte-wise and loads each full path in that order into
// dictionary with loadFile. Returns KIVDICT_E_NO_MATCH when nothing matches,
// when pattern is null, or when it does not fit into kDictPathCapacity bytes
// with its terminator; then nothing is loaded. Otherwise every file is tried, and
// the result is the last non-zero code, or KIVDICT_OK. A file whose full path
// does not fit into kDictPathCapacity bytes is not opened and counts as
// failing with KIVDICT_E_LOAD (the observer hears of it as kPathTooLong). A
// name that cannot be kept for lack of memory is left out without a report.
// The observer, when given, hears of every file in load order.
KivDictStatus DictDir_LoadFiles(SystemDictionary &dictionary, const char *pattern,
                                DictLoadObserver *observer = nullptr,
                                DictFileLoadFn loadFile = DictFile_Load);

// The length of pattern's directory part, its last separator included: the
// part that DictDir_LoadFiles puts in front of every name it finds.
std::size_t DictDir_DirectoryPartLength(const char *pattern);

}  // namespace kivdict
