// A source that puts each of a list of texts into every text field of one
// record (with every number at its largest), beside an empty entry and an
// entry with that text alone, for round trips through the source formats.
#pragma once

#include <string>
#include <vector>

#include "source/dict_source.h"

namespace kivdict::test {

inline DictSource TrickySource(const std::vector<std::string> &texts) {
  DictSource source;
  source.header.version = 2;
  source.header.number = 0xFFFFFFFFu;
  for (const std::string &text : texts) {
    DictSourceEntry full;
    full.num0 = full.num2 = full.num9 = full.num11 = full.num12 = full.num13 = 0xFFFFFFFFu;
    full.text1 = full.text3 = full.text4 = full.text5 = full.text6 = full.text7 = full.text8 =
        full.text10 = full.text14 = text;
    DictSourceEntry some;
    some.text7 = text;
    source.records.push_back({text.empty() ? "leer" : text, true, {full, DictSourceEntry{}, some}});
  }
  return source;
}

}  // namespace kivdict::test
