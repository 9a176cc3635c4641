// The dictionary source format: JSON Lines, one object a line.
//   {"version": 2, "number": 7, "name": "...", "description": "..."}   optional, first
//   {"headword": "Haus", "entries": [{"num0": 1, "text1": "..."}, ...]}
// An entry has the numbers num0 num2 num9 num11 num12 num13 (0 when missing)
// and the texts text1 text3 text4 text5 text6 text7 text8 text10 text14
// (absent when missing or null). Reading is strict: unknown or repeated
// fields, wrong types, numbers outside 32 bits, an empty headword and texts
// with a NUL character are refused with the line they are on. Writing gives
// the canonical form: fields in file order, zero numbers and absent texts
// left out, so that a canonical source packs and dumps back to itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "source/dict_source.h"

namespace kivdict::tool {

struct SourceReadResult {
  bool ok = false;
  DictSource source;
  std::size_t line = 0;    // 1-based line of the error
  std::size_t column = 0;  // 1-based byte column for a JSON syntax error, else 0
  std::string error;
};

SourceReadResult DictSource_FromJsonLines(std::string_view text);

struct SourceWriteResult {
  std::string text;
  // What the source format cannot carry, each with the output line it
  // concerns: "line 3: ...".
  std::vector<std::string> notes;
  // false when a text had to be changed to be written (bytes that are not
  // UTF-8 became U+FFFD): packing the output would not give the same texts.
  bool faithful = true;
};

SourceWriteResult DictSource_ToJsonLines(const DictSource &source);

}  // namespace kivdict::tool
