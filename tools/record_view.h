// A StemSourceRecord as the tool shows it: every field, texts as UTF-8,
// either as a block of "field  value" rows or as one JSON object.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "kivdict/kivdict.h"

namespace kivdict::tool {

struct RecordView {
  std::uint32_t num0 = 0;
  std::string headword, text1, text14;
  std::uint16_t num2 = 0;
  std::string text3, text4, text5, text6, text7, text8;
  std::uint16_t num9 = 0;
  std::uint16_t num12 = 0;
};

RecordView RecordView_From(const StemSourceRecord &record);
// The fields in record order: num0 headword text1 text14 num2 text3 text4
// text5 text6 text7 text8 num9 num12.
nlohmann::ordered_json RecordView_ToJson(const RecordView &view);
// One row a field, the names in a column of their own, indented by indent;
// control characters in texts are shown as \xNN so that rows stay rows.
void RecordView_PrintRows(std::ostream &out, const RecordView &view, const std::string &indent);

}  // namespace kivdict::tool
