// The status codes of the public header, each with its name and meaning.
#include "tools/status_text.h"

#include <cstdint>
#include <cstdio>

namespace kivdict::tool {
namespace {

struct StatusRow {
  KivDictStatus status;
  StatusText text;
};

constexpr StatusRow kStatusRows[] = {
    {KIVDICT_OK, {"KIVDICT_OK", "success"}},
    {KIVDICT_E_NO_MATCH, {"KIVDICT_E_NO_MATCH", "no file matches the pattern"}},
    {KIVDICT_E_LOAD,
     {"KIVDICT_E_LOAD", "a dictionary file cannot be opened or its header fails"}},
    {KIVDICT_E_NOT_PROVIDED, {"KIVDICT_E_NOT_PROVIDED", "the operation is not provided"}},
    {KIVDICT_E_ARGUMENT,
     {"KIVDICT_E_ARGUMENT",
      "a required argument is missing, the record array is too small, or memory ran out"}},
    {KIVDICT_E_NO_HANDLE, {"KIVDICT_E_NO_HANDLE", "no dictionary handle was given"}},
};

}  // namespace

StatusText Status_Text(KivDictStatus status) {
  for (const StatusRow &row : kStatusRows) {
    if (row.status == status) return row.text;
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
