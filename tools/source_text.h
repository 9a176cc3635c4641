// A source as text, before any format reads it: where its lines end, and
// whether it is UTF-8 text at all. A line ends at LF, CRLF or a CR alone
// (what old spreadsheets write), in every format and for every line number
// that pack names. The whole input is checked once, so that JSON Lines, CSV
// and TSV say the same about a file in another encoding or a binary file.
#pragma once

#include <cstddef>
#include <cstdint>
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

// How many of the first bytes of an input SourceTextChecker::Head needs: all
// of them when the input is shorter.
inline constexpr std::size_t kSourceHeadSize = 1024;

// SourceText_Check for an input read a line at a time, which says the same
// of it: Head once with its first bytes, then Line for each line in order.
class SourceTextChecker {
 public:
  explicit SourceTextChecker(SourceFormat format) : format_(format) {}
  // The first kSourceHeadSize bytes (or the whole input): a fault when they
  // are another encoding than UTF-8.
  std::optional<SourceTextFault> Head(std::string_view head);
  // Line number `number`, without its line end (and the first without its
  // byte order mark), which starts `offset` bytes into the input.
  std::optional<SourceTextFault> Line(std::string_view text, std::size_t number,
                                      std::uint64_t offset);

 private:
  SourceFormat format_;
  std::string head_;
};

}  // namespace kivdict::tool
