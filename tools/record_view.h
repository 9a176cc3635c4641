// A StemSourceRecord as the tool shows it: every field that carries an
// entry's data (those of lookup/record_fields.h but the reserved zeros),
// texts as UTF-8, either as a block of "field  value" rows or as one JSON
// object.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "kivdict/kivdict.h"

namespace kivdict::tool {

struct RecordViewField {
  const char *name;
  bool isText;
  std::uint32_t number;  // a number field's value
  std::string text;      // a text field's UTF-8
};

struct RecordView {
  std::vector<RecordViewField> fields;  // in record order
};

RecordView RecordView_From(const StemSourceRecord &record);
// The fields in record order: num0 headword text1 text14 num2 text3 text4
// text5 text6 text7 text8 num9 num12.
nlohmann::ordered_json RecordView_ToJson(const RecordView &view);
// One row a field, the names in a column of their own, indented by indent;
// control characters in texts are shown as \xNN so that rows stay rows.
void RecordView_PrintRows(std::ostream &out, const RecordView &view, const std::string &indent);

}  // namespace kivdict::tool
