// The fields of a StemSourceRecord for people and for JSON, walked in the
// order and with the sizes of the lookup's record table.
#include "tools/record_view.h"

#include <cstring>

#include "lookup/record_fields.h"
#include "tools/host_text.h"
#include "tools/utf8.h"

namespace kivdict::tool {

RecordView RecordView_From(const StemSourceRecord &record) {
  // Fields are reached by their byte offsets in the table, so kRecordFields must match the layout
  // of StemSourceRecord.
  const auto *bytes = reinterpret_cast<const char *>(&record);
  RecordView view;
  for (const RecordField &field : kRecordFields) {
    const char *at = bytes + field.offset;
    switch (field.kind) {
      case RecordFieldKind::kText:
        view.fields.push_back({field.name, true, 0, HostText_ToUtf8(at, field.size)});
        break;
      case RecordFieldKind::kNumber: {
        std::uint32_t number;
        // Copying the bytes avoids an aligned, typed read through a char pointer.
        std::memcpy(&number, at, sizeof number);
        view.fields.push_back({field.name, false, number, {}});
        break;
      }
      case RecordFieldKind::kShortNumber: {
        std::uint16_t number;
        std::memcpy(&number, at, sizeof number);
        // The 16-bit value widens to the view's 32-bit number, so later code needs no second
        // number case.
        view.fields.push_back({field.name, false, number, {}});
        break;
      }
      case RecordFieldKind::kZero: break;  // carries nothing of the entry
    }
  }
  return view;
}

nlohmann::ordered_json RecordView_ToJson(const RecordView &view) {
  // ordered_json keeps insertion order; the plain json type would sort the keys and put headword
  // before num0.
  nlohmann::ordered_json object;
  for (const RecordViewField &field : view.fields) {
    if (field.isText) {
      object[field.name] = field.text;
    } else {
      object[field.name] = field.number;
    }
  }
  return object;
}

void RecordView_PrintRows(std::ostream &out, const RecordView &view, const std::string &indent) {
  for (const RecordViewField &field : view.fields) {
    const std::string name = field.name;
    const std::string text = field.isText ? field.text : std::to_string(field.number);
    out << indent << name;
    // Values start ten columns after the indent: headword gets two spaces, num0 six. A name must
    // not exceed ten characters, or the unsigned subtraction wraps. An empty text leaves the name
    // without trailing blanks, while a zero number still prints as 0.
    if (!text.empty()) out << std::string(10 - name.size(), ' ') << Utf8_Printable(text);
    out << '\n';
  }
}

}  // namespace kivdict::tool
