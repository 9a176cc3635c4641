// A source as text, before any format reads it: where its lines end, and
// whether it is UTF-8 text at all. A line ends at LF, CRLF or a CR alone
// (what old spreadsheets write), in every format and for every line number
// that pack names. The whole input is checked once, so that JSON Lines, CSV
// and TSV say the same about a file in another encoding or a binary file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tools/source_format.h"

namespace kivdict::tool {

// The line of text that starts at start: returns where its line end begins
// (text.size() for a last line without one) and sets next to where the
// following line starts.
std::size_t SourceText_LineEnd(std::string_view text, std::size_t start, std::size_t &next);
// How many line ends text holds, a CRLF counting once.
std::size_t SourceText_CountLineEnds(std::string_view text);

struct SourceTextFault {
  std::size_t line = 1;    // 1-based
  std::size_t column = 0;  // 1-based byte column (after a byte order mark); 0: the whole file
  std::string message;
};

// Why text cannot be a source in any format, with the fix: UTF-16 or UTF-32
// (by its byte order mark, or by the zero bytes of its first characters),
// binary data, a NUL byte, bytes that are not UTF-8. nullopt for UTF-8 text
// without NUL bytes, with or without a UTF-8 byte order mark. The format
// only shapes the advice.
std::optional<SourceTextFault> SourceText_Check(std::string_view text, SourceFormat format);

}  // namespace kivdict::tool
