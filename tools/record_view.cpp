// The fields of a StemSourceRecord for people and for JSON.
#include "tools/record_view.h"

#include "tools/host_text.h"
#include "tools/utf8.h"

namespace kivdict::tool {
namespace {

template <std::size_t N>
std::string Field(const char (&text)[N]) {
  return HostText_ToUtf8(text, N);
}

}  // namespace

RecordView RecordView_From(const StemSourceRecord &record) {
  RecordView view;
  view.num0 = record.num0;
  view.headword = Field(record.headword);
  view.text1 = Field(record.text1);
  view.text14 = Field(record.text14);
  view.num2 = record.num2;
  view.text3 = Field(record.text3);
  view.text4 = Field(record.text4);
  view.text5 = Field(record.text5);
  view.text6 = Field(record.text6);
  view.text7 = Field(record.text7);
  view.text8 = Field(record.text8);
  view.num9 = record.num9;
  view.num12 = record.num12;
  return view;
}

nlohmann::ordered_json RecordView_ToJson(const RecordView &view) {
  nlohmann::ordered_json object;
  object["num0"] = view.num0;
  object["headword"] = view.headword;
  object["text1"] = view.text1;
  object["text14"] = view.text14;
  object["num2"] = view.num2;
  object["text3"] = view.text3;
  object["text4"] = view.text4;
  object["text5"] = view.text5;
  object["text6"] = view.text6;
  object["text7"] = view.text7;
  object["text8"] = view.text8;
  object["num9"] = view.num9;
  object["num12"] = view.num12;
  return object;
}

void RecordView_PrintRows(std::ostream &out, const RecordView &view, const std::string &indent) {
  // The rows are the JSON object's fields, in the same order.
  const nlohmann::ordered_json object = RecordView_ToJson(view);
  for (const auto &field : object.items()) {
    const std::string &name = field.key();
    const std::string text =
        field.value().is_string() ? field.value().get<std::string>() : field.value().dump();
    out << indent << name;
    if (!text.empty()) out << std::string(10 - name.size(), ' ') << Utf8_Printable(text);
    out << '\n';
  }
}

}  // namespace kivdict::tool
