// What the library loads from a dictionary file, as a source that pack
// writes back into a file the library loads the same way: the salvage of a
// damaged file. It reads the decrypted bytes as the loader does (the same
// records and entries, the same stopping points, texts terminated and cut
// where the loader terminates them) and keeps every text as stored, except
// one that is not UTF-8, which a source cannot hold: that one is written as
// the UTF-8 of what the library makes of it, which loads back to the same
// bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "source/dict_source.h"

namespace kivdict::tool {

struct SalvageResult {
  bool headerRead = false;  // false: the header fails, and the library loads nothing
  DictSource source;        // the records the library loads, in file order
  // What had to be written otherwise than stored, or left out, each with its
  // record ("record 3 ("Haus"), entry 2: ...").
  std::vector<std::string> notes;
};

// REQUIRES: plaintext is the decryption of the file's whole blocks.
SalvageResult Salvage_Read(std::string_view plaintext);

}  // namespace kivdict::tool
