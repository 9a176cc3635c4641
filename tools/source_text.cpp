// Line ends and the whole-input check of a source. The encodings that
// cannot be UTF-8 are told by their first bytes: a byte order mark, or the
// zero bytes that ASCII characters get in UTF-16 and UTF-32 (a source begins
// with ASCII: "{", a column name, a resource row). After that the first
// NUL byte or malformed UTF-8 sequence is the fault, named with its line and
// byte column; when the first kilobyte is full of control bytes, it is
// binary data, and the hint is that SOURCE and OUTPUT may be swapped.
#include "tools/source_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/utf8.h"

namespace kivdict::tool {

std::size_t SourceText_LineEnd(std::string_view text, std::size_t start, std::size_t &next) {
  const std::size_t end = text.find_first_of("\r\n", start);
  if (end == std::string_view::npos) {
    next = text.size();
    return text.size();
  }
  next = end + 1;
  if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
  return end;
}

std::size_t SourceText_CountLineEnds(std::string_view text) {
  std::size_t count = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t next = 0;
    if (SourceText_LineEnd(text, start, next) < text.size()) ++count;
    start = next;
  }
  return count;
}

namespace {

// The code units that tell UTF-16 and UTF-32 by their zero bytes.
constexpr std::size_t kUnitSample = 16;
// The bytes in which control bytes tell binary data.
constexpr std::size_t kBinarySample = 1024;

struct Encoding {
  const char *name;       // "UTF-16"
  const char *byteOrder;  // "little-endian"
  bool byteOrderMark;
  const char *iconvName;  // what iconv -f takes for it
};

std::optional<Encoding> ByteOrderMark(std::string_view text) {
  if (text.starts_with(std::string_view("\xFF\xFE\0\0", 4))) {
    return Encoding{"UTF-32", "little-endian", true, "UTF-32"};
  }
  if (text.starts_with(std::string_view("\0\0\xFE\xFF", 4))) {
    return Encoding{"UTF-32", "big-endian", true, "UTF-32"};
  }
  if (text.starts_with("\xFF\xFE")) return Encoding{"UTF-16", "little-endian", true, "UTF-16"};
  if (text.starts_with("\xFE\xFF")) return Encoding{"UTF-16", "big-endian", true, "UTF-16"};
  return std::nullopt;
}

// True when the first units of text (of size bytes each) look like mostly
// ASCII characters in that encoding: the byte at low is rarely zero, every
// other byte mostly is.
bool ZeroPattern(std::string_view text, std::size_t size, std::size_t low) {
  const std::size_t units = std::min(text.size() / size, kUnitSample);
  if (units < 2) return false;
  std::size_t ascii = 0, zeroLow = 0;
  for (std::size_t u = 0; u < units; ++u) {
    const std::string_view unit = text.substr(u * size, size);
    bool restZero = true;
    for (std::size_t k = 0; k < size; ++k) {
      if (k != low && unit[k] != '\0') restZero = false;
    }
    if (unit[low] == '\0') {
      ++zeroLow;
    } else if (restZero) {
      ++ascii;
    }
  }
  return ascii >= 2 && 2 * ascii >= units && 8 * zeroLow <= units;
}

std::optional<Encoding> ZeroBytes(std::string_view text) {
  if (ZeroPattern(text, 4, 0)) return Encoding{"UTF-32", "little-endian", false, "UTF-32LE"};
  if (ZeroPattern(text, 4, 3)) return Encoding{"UTF-32", "big-endian", false, "UTF-32BE"};
  if (ZeroPattern(text, 2, 0)) return Encoding{"UTF-16", "little-endian", false, "UTF-16LE"};
  if (ZeroPattern(text, 2, 1)) return Encoding{"UTF-16", "big-endian", false, "UTF-16BE"};
  return std::nullopt;
}

const char *Extension(SourceFormat format) {
  switch (format) {
    case SourceFormat::kCsv: return ".csv";
    case SourceFormat::kTsv: return ".tsv";
    case SourceFormat::kJsonLines: break;
  }
  return ".jsonl";
}

// How to make UTF-8 of a file in an encoding that iconv knows as iconvName.
std::string Conversion(const std::string &from, const std::string &iconvName,
                       SourceFormat format) {
  return std::string("save it as UTF-8") +
         (format == SourceFormat::kCsv ? " (\"CSV UTF-8\" in a spreadsheet)" : "") +
         ", or convert it from " + from + ", e.g. iconv -f " + iconvName +
         " -t UTF-8 FILE > FILE-utf8" + Extension(format);
}

bool IsControl(unsigned char c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') || c == 0x7F;
}

// Binary data rather than text with a stray byte: its first kilobyte holds
// the fault, and control bytes make up a sixteenth of it (random bytes hold
// about twice that; text holds next to none).
bool LooksBinary(std::string_view text, std::size_t fault) {
  const std::string_view sample = text.substr(0, kBinarySample);
  if (fault >= sample.size()) return false;
  std::size_t controls = 0;
  for (char c : sample) controls += IsControl(static_cast<unsigned char>(c));
  return controls >= 4 && 16 * controls >= sample.size();
}

// The bytes of the line around offset, at most span either side, cut at
// character boundaries.
std::string Excerpt(std::string_view text, std::size_t lineStart, std::size_t offset) {
  constexpr std::size_t span = 16;
  std::size_t begin = offset - std::min(offset - lineStart, span);
  while (begin < offset && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) ++begin;
  std::size_t next = 0;
  const std::size_t lineEnd = SourceText_LineEnd(text, offset, next);
  std::size_t end = std::min(lineEnd, offset + 1 + span);
  while (end > offset + 1 && end < lineEnd &&
         (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;
  }
  return Quote(std::string(text.substr(begin, end - begin)));
}

std::string Hex(unsigned char c) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "0x%02X", c);
  return buffer;
}

// Where the first NUL byte or malformed UTF-8 sequence of text stands;
// npos when there is none. Runs of ASCII go eight bytes at a time.
std::size_t FirstFault(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  const char *data = text.data();
  const std::size_t size = text.size();
  std::size_t at = 0;
  while (at < size) {
    while (size - at >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, data + at, 8);
      // A byte with its high bit set, or a zero byte.
      if (((word | ((word - kOnes) & ~word)) & kHighs) != 0) break;
      at += 8;
    }
    if (at == size) break;
    const auto byte = static_cast<unsigned char>(data[at]);
    if (byte == 0) return at;
    if (byte < 0x80) {
      ++at;
      continue;
    }
    const std::size_t length = Utf8_SequenceLength(text, at);
    if (length == 0) return at;
    at += length;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<SourceTextFault> SourceTextChecker::Head(std::string_view head) {
  head_ = std::string(head.substr(0, kBinarySample));
  std::optional<Encoding> encoding = ByteOrderMark(head);
  if (!encoding) encoding = ZeroBytes(head);
  if (!encoding) return std::nullopt;
  SourceTextFault fault;
  fault.message = std::string("the source is ") + encoding->name + " text (" +
                  encoding->byteOrder + (encoding->byteOrderMark ? ", with" : ", without") +
                  " a byte order mark), and kivdict reads UTF-8 only: " +
                  Conversion(encoding->name, encoding->iconvName, format_);
  return fault;
}

std::optional<SourceTextFault> SourceTextChecker::Line(std::string_view text, std::size_t number,
                                                       std::uint64_t offset) {
  const std::size_t at = FirstFault(text);
  if (at == std::string_view::npos) return std::nullopt;
  SourceTextFault fault;
  fault.line = number;
  fault.column = at + 1;
  const auto byte = static_cast<unsigned char>(text[at]);
  const std::string what = byte == 0 ? "a NUL byte" : "byte " + Hex(byte) + ", which is not UTF-8";
  if (offset + at < kBinarySample && LooksBinary(head_, static_cast<std::size_t>(offset + at))) {
    fault.message = what + ": this looks like binary data, not a source (which is text); the "
                           "arguments are pack SOURCE OUTPUT (are they swapped?)";
  } else if (byte == 0) {
    fault.message = "a NUL byte, which a source cannot hold: a source is text (and a stored "
                    "text cannot hold a NUL either); remove it";
  } else {
    fault.message = "not UTF-8 text: byte " + Hex(byte) + " in " + Excerpt(text, 0, at) +
                    " is not part of a UTF-8 character; the file is in another encoding, and "
                    "kivdict reads UTF-8 only: " +
                    Conversion("its encoding", "WINDOWS-1252", format_);
  }
  return fault;
}

std::optional<SourceTextFault> SourceText_Check(std::string_view text, SourceFormat format) {
  SourceTextChecker checker(format);
  if (std::optional<SourceTextFault> fault = checker.Head(text.substr(0, kSourceHeadSize))) {
    return fault;
  }
  const std::size_t first = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  std::size_t number = 1;
  for (std::size_t start = first; start < text.size(); ++number) {
    std::size_t next = 0;
    const std::size_t end = SourceText_LineEnd(text, start, next);
    if (std::optional<SourceTextFault> fault =
            checker.Line(text.substr(start, end - start), number, start)) {
      return fault;
    }
    start = next;
  }
  return std::nullopt;
}

}  // namespace kivdict::tool
