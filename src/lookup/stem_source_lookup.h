// The stem source lookup behind SQLDictDB_GetAllDEStemSourceEntries: a word
// searched in the host's handle chain and then in the system dictionary, one
// StemSourceRecord filled per entry found.
#pragma once

#include <cstdint>

#include "kivdict/kivdict.h"

namespace kivdict {

// The export's work, with its arguments and status codes (see the public
// header); the two arguments that the export does not read are left out.
KivDictStatus StemSourceLookup_GetAll(const char *word, const DictHandle *handle,
                                      StemSourceRecord *records, std::uint32_t *count);

}  // namespace kivdict
