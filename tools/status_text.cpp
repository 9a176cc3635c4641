// The status codes of the public header, each with its name and meaning,
// from the table that the build makes of python/kivdict/status_codes.json.
#include "tools/status_text.h"

#include <cstdint>
#include <cstdio>

#include "tools/status_codes.h"

namespace kivdict::tool {

StatusText Status_Text(KivDictStatus status) {
  for (const StatusCode &code : kStatusCodes) {
    if (code.status == status) return {code.name, code.meaning};
  }
  return {"unknown status", "not a status code of this library"};
}

std::string Status_Value(KivDictStatus status) {
  const auto bits = static_cast<std::uint32_t>(status);
  char buffer[16];
  if (status < -1) {
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(bits));
  } else {
    std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(status));
  }
  return buffer;
}

std::string Status_Describe(KivDictStatus status) {
  const StatusText text = Status_Text(status);
  return std::string(text.name) + " (" + Status_Value(status) + "): " + text.meaning;
}

}  // namespace kivdict::tool
