// Reading a source in pieces, as pack reads a file of any size: the input
// never stands whole in memory, only the line (or the CSV or TSV row) at
// hand. Each line is checked as text (source_text.h) and handed to its
// format's reader as soon as it is complete, and each record to the sink as
// soon as it is whole. The result is the one Source_Read gives for the
// whole text, whatever the sizes of the pieces: a fault of the text anywhere
// comes before a fault of the format, as the text is checked whole before it
// is read; so after a fault the rest of the input is still read, and only
// checked. A line (or row) over the limit stops the reading at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "tools/source_format.h"

namespace kivdict::tool {

// The longest line a source may have: a headword record with thousands of
// entries in one JSON line stays far below it.
inline constexpr std::size_t kMaxSourceLine = std::size_t{64} << 20;

// Reads up to size bytes into buffer: the count read, 0 at the end, -1 with
// *error set to the errno of a failed read (InputFile::ReadSome).
using SourcePieceReader = std::function<long(char *buffer, std::size_t size, int *error)>;

struct SourceStreamOptions {
  std::size_t pieceSize = std::size_t{1} << 16;  // bytes asked of each read
  std::size_t lineLimit = kMaxSourceLine;        // for a line, and a row that spans lines
  // Hears the first bytes of the input (kSourceHeadSize, or all of a shorter
  // one) before any line is read; true refuses the input as no source (pack:
  // a dictionary file): no line is read as a source, and the rest of the
  // input only for a line over the limit.
  std::function<bool(std::string_view head)> refuseHead;
  // After each piece: the line reached and the bytes read so far.
  std::function<void(std::size_t line, std::uint64_t bytes)> progress;
};

struct SourceStreamResult {
  enum class End {
    kRead,         // to the end: read holds what Source_Read gives
    kReadFailed,   // a read failed with error
    kLineTooLong,  // line is longer than the limit
    kRowTooLong,   // the row that starts on line is longer than the limit
    kHeadRefused,  // refuseHead refused the input
  };
  End end = End::kRead;
  SourceReadResult read;
  int error = 0;
  std::size_t line = 0;
  std::uint64_t bytes = 0;  // read in all
};

SourceStreamResult Source_ReadStream(const SourcePieceReader &read, SourceFormat format,
                                     const SourceRecordSink &sink = {},
                                     const SourceStreamOptions &options = {});

}  // namespace kivdict::tool
