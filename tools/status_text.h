// The library's status codes as the tool shows them: name, value and meaning.
#pragma once

#include <string>

#include "kivdict/kivdict.h"

namespace kivdict::tool {

struct StatusText {
  const char *name;     // "KIVDICT_E_LOAD", or "unknown status"
  const char *meaning;  // one short clause
};

StatusText Status_Text(KivDictStatus status);
// "7" or "0x82001001": the codes with the top bit set read better in hex.
std::string Status_Value(KivDictStatus status);
// "KIVDICT_E_LOAD (7): a dictionary file cannot be opened or its header fails"
std::string Status_Describe(KivDictStatus status);

}  // namespace kivdict::tool
