// The piece reader of a source. The pieces go into one buffer that holds
// the line at hand (and what follows it of the last piece): complete lines
// are taken from its front, and what is left moves to the front before the
// next read, so that the buffer stays about a piece and the longest line.
#include "tools/source_stream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "tools/source_text.h"

namespace kivdict::tool {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

class StreamReader {
 public:
  StreamReader(SourceFormat format, const SourceRecordSink &sink,
               const SourceStreamOptions &options)
      : options_(options),
        checker_(format),
        reader_(SourceLineReader_For(format, sink, true, options.lineLimit)) {}

  SourceStreamResult Run(const SourcePieceReader &read) {
    const std::size_t piece = std::max<std::size_t>(options_.pieceSize, 1);
    buffer_.resize(std::max(2 * piece, kSourceHeadSize));
    bool headSeen = false;
    for (bool atEnd = false; !atEnd;) {
      MakeRoom(piece);
      int error = 0;
      const long got = read(buffer_.data() + end_, piece, &error);
      if (got < 0) {
        out_.end = SourceStreamResult::End::kReadFailed;
        out_.error = error;
        return std::move(out_);
      }
      atEnd = got == 0;
      end_ += static_cast<std::size_t>(got);
      out_.bytes += static_cast<std::uint64_t>(got);
      if (!headSeen) {
        if (end_ < kSourceHeadSize && !atEnd) continue;
        headSeen = true;
        Head(std::string_view(buffer_.data(), std::min(end_, kSourceHeadSize)));
      }
      if (!Lines(atEnd)) return std::move(out_);
      if (end_ - begin_ > options_.lineLimit) {
        TooLong(SourceStreamResult::End::kLineTooLong, line_);
        return std::move(out_);
      }
      if (options_.progress) options_.progress(line_, out_.bytes);
    }
    if (refused_) {
      out_.end = SourceStreamResult::End::kHeadRefused;
    } else if (fault_) {
      out_.read.line = fault_->line;
      out_.read.column = fault_->column;
      out_.read.error = std::move(fault_->message);
    } else {
      if (parsing_) reader_->Finish(line_ - 1);
      out_.read = std::move(reader_->result());
    }
    return std::move(out_);
  }

 private:
  // Room for a piece behind end_: what is left of the buffer moves to its
  // front, and it grows only for a line longer than a piece.
  void MakeRoom(std::size_t piece) {
    if (buffer_.size() - end_ >= piece) return;
    if (begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      scan_ -= begin_;
      lineFeed_ = lineFeed_ != kNone && lineFeed_ >= begin_ ? lineFeed_ - begin_ : kNone;
      noLineFeedUpTo_ -= std::min(noLineFeedUpTo_, begin_);
      base_ += begin_;
      begin_ = 0;
    }
    if (buffer_.size() - end_ < piece) buffer_.resize(std::max(2 * buffer_.size(), end_ + piece));
  }

  void Head(std::string_view head) {
    if (options_.refuseHead && options_.refuseHead(head)) {
      refused_ = true;
      parsing_ = false;
    } else if ((fault_ = checker_.Head(head))) {
      parsing_ = false;
    }
  }

  // Takes every complete line from the buffer (and at the end the last one,
  // complete or not); false when one stops the reading.
  bool Lines(bool atEnd) {
    const char *data = buffer_.data();
    while (scan_ < end_) {
      const std::size_t lfAt = NextLineFeed();
      const auto *cr = static_cast<const char *>(std::memchr(data + scan_, '\r', lfAt - scan_));
      std::size_t lineEnd = 0, next = 0;
      if (cr != nullptr) {
        lineEnd = static_cast<std::size_t>(cr - data);
        if (lineEnd + 1 == end_ && !atEnd) {  // a CRLF, or a CR alone?
          scan_ = lineEnd;
          return true;
        }
        next = lineEnd + (lineEnd + 1 < end_ && data[lineEnd + 1] == '\n' ? 2 : 1);
      } else if (lfAt < end_) {
        lineEnd = lfAt;
        next = lfAt + 1;
      } else {
        scan_ = end_;
        break;
      }
      if (!Line(lineEnd, next)) return false;
      begin_ = scan_ = next;
    }
    if (atEnd && begin_ < end_) {
      if (!Line(end_, end_)) return false;
      begin_ = scan_ = end_;
    }
    return true;
  }

  // Where the first LF at or after scan_ stands, or end_ when there is none.
  // The place is kept, and so is how far there is none: lines that end at a
  // CR alone do not search the rest of the buffer for an LF each.
  std::size_t NextLineFeed() {
    if (lineFeed_ != kNone && lineFeed_ >= scan_) return lineFeed_;
    const std::size_t from = std::max(scan_, noLineFeedUpTo_);
    const auto *lf =
        static_cast<const char *>(std::memchr(buffer_.data() + from, '\n', end_ - from));
    if (lf != nullptr) return lineFeed_ = static_cast<std::size_t>(lf - buffer_.data());
    lineFeed_ = kNone;
    noLineFeedUpTo_ = end_;
    return end_;
  }

  // The line from begin_ to lineEnd, its line end up to next.
  bool Line(std::size_t lineEnd, std::size_t next) {
    std::string_view text(buffer_.data() + begin_, lineEnd - begin_);
    const std::string_view ending(buffer_.data() + lineEnd, next - lineEnd);
    std::uint64_t offset = base_ + begin_;
    if (offset == 0 && text.starts_with(kByteOrderMark)) {
      text.remove_prefix(kByteOrderMark.size());
      offset += kByteOrderMark.size();
    }
    if (text.size() > options_.lineLimit) {
      TooLong(SourceStreamResult::End::kLineTooLong, line_);
      return false;
    }
    if (!fault_ && !refused_ && (fault_ = checker_.Line(text, line_, offset))) parsing_ = false;
    if (parsing_) {
      switch (reader_->Line(text, ending, line_)) {
        case SourceLineReader::Verdict::kGoOn: break;
        case SourceLineReader::Verdict::kFailed: parsing_ = false; break;
        case SourceLineReader::Verdict::kRowTooLong:
          TooLong(SourceStreamResult::End::kRowTooLong, reader_->result().line);
          return false;
      }
    }
    ++line_;
    return true;
  }

  void TooLong(SourceStreamResult::End end, std::size_t line) {
    out_.end = end;
    out_.line = line;
  }

  const SourceStreamOptions &options_;
  SourceTextChecker checker_;
  std::unique_ptr<SourceLineReader> reader_;
  SourceStreamResult out_;
  std::optional<SourceTextFault> fault_;  // the first, which is the input's fault
  bool refused_ = false;
  bool parsing_ = true;  // until a fault: after it, lines are only checked
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // where the line at hand starts in buffer_
  std::size_t scan_ = 0;   // where the search for its end goes on
  std::size_t end_ = 0;    // the end of what was read
  std::uint64_t base_ = 0; // the input offset of buffer_[0]
  std::size_t line_ = 1;   // the line at hand
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t lineFeed_ = kNone;     // NextLineFeed's last find, or kNone
  std::size_t noLineFeedUpTo_ = 0;  // no LF from scan_ up to here
};

}  // namespace

SourceStreamResult Source_ReadStream(const SourcePieceReader &read, SourceFormat format,
                                     const SourceRecordSink &sink,
                                     const SourceStreamOptions &options) {
  StreamReader reader(format, sink, options);
  return reader.Run(read);
}

}  // namespace kivdict::tool
