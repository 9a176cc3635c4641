// SysDictState: the one process-wide state of the system dictionary. The
// loader fills it, the lookup reads it, DictDB_CleanUpSysDict empties it.
#pragma once

#include <cstdint>

#include "kivdict/kivdict.h"

namespace kivdict {

struct SysDictState {
  DictHandle *systemDictionary;  // created after the first file that loads
  std::uint32_t resourceNumber;  // largest version-2 header number
  char *resourceName;            // heap text or null
  char *resourceDescription;     // heap text or null
};

extern SysDictState sysDictState;

}  // namespace kivdict
