// The dictionary source format: JSON Lines, one object a line (a line ends
// at LF, CRLF or CR, source_text.h).
//   {"version": 2, "number": 7, "name": "...", "description": "..."}   optional, first
//   {"headword": "Haus", "entries": [{"num0": 1, "text1": "..."}, ...]}
// An entry has the numbers num0 num2 num9 num11 num12 num13 (0 when missing)
// and the texts text1 text3 text4 text5 text6 text7 text8 text10 text14
// (absent when missing or null). Reading is strict: unknown or repeated
// fields (named with the valid ones), wrong types, numbers outside 32 bits,
// an empty headword and texts with a NUL character are refused with the line
// they are on. Writing gives
// the canonical form: fields in file order, zero numbers and absent texts
// left out, so that a canonical source packs and dumps back to itself.
#pragma once

#include <string_view>

#include "tools/source_format.h"

namespace kivdict::tool {

SourceReadResult SourceJson_Read(std::string_view text, const SourceProgress &progress = {},
                                 const SourceRecordSink &sink = {});
// The reader of SourceLineReader_For, a line at a time. Where the build has
// the SIMD reader (SourceJson_HasSimdReader), a record line goes to it first
// unless withoutSimd; any line it is not sure of goes on to the others, so
// that both ways give the same records and the same messages.
std::unique_ptr<SourceLineReader> SourceJson_LineReader(const SourceRecordSink &sink,
                                                        bool textChecked,
                                                        bool withoutSimd = false);
bool SourceJson_HasSimdReader();
SourceWriteResult SourceJson_Write(const DictSource &source);
// The JSON Lines writer of SourceWriter::For.
std::unique_ptr<SourceWriter> SourceJson_Writer(SourceWriter::Sink sink);

}  // namespace kivdict::tool
