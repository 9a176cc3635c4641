// The stem source lookup behind SQLDictDB_GetAllDEStemSourceEntries: a word
// searched in the host's handle chain and then in a system dictionary, one
// StemSourceRecord filled per entry found.
#pragma once

#include <cstdint>

#include "index/system_dictionary.h"
#include "kivdict/kivdict.h"

namespace kivdict {

// The export's work on system, with its arguments and status codes (see the
// public header); the two arguments that the export does not read are left
// out. Reads system only.
KivDictStatus StemSourceLookup_GetAll(const SystemDictionary &system, const char *word,
                                      const DictHandle *handle, StemSourceRecord *records,
                                      std::uint32_t *count);

}  // namespace kivdict
