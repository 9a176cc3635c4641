// The loader's walk of a file's records, keeping headwords only: a record
// ends the records when its headword length is more than the file has left,
// or when the file ends inside the record or its entries; an empty record
// (length 0, or a zero first byte) is skipped and has no entry count; a
// record counts once its entry count is read, whatever becomes of its
// entries. The ciphertext is read and decrypted 1 MiB at a time: in CBC a
// block needs only the ciphertext block before it, so each piece is
// decrypted alone and its first block then takes the previous piece's last
// ciphertext block in place of the zero initialisation vector.
#include "tools/headword_scan.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "source/dict_source.h"
#include "tools/os.h"
#include "tools/utf8.h"

namespace kivdict::tool {
namespace {

constexpr std::size_t kPieceSize = std::size_t{1} << 20;  // a whole number of blocks

// The decrypted whole blocks of a file, consumed from the front.
class PlaintextStream {
 public:
  PlaintextStream(int fd, std::uint64_t plaintextSize) : fd_(fd), left_(plaintextSize) {}

  std::uint64_t left() const { return left_ + (buffer_.size() - at_); }  // not yet consumed
  const std::string &problem() const { return problem_; }

  // The next count bytes, valid until the next call; nullopt when the file
  // has fewer left (or a read failed: problem() says so).
  std::optional<std::string_view> Take(std::size_t count) {
    if (!Fill(count)) return std::nullopt;
    const std::string_view bytes = std::string_view(buffer_).substr(at_, count);
    at_ += count;
    return bytes;
  }
  bool U32(std::uint32_t *value) {
    const std::optional<std::string_view> bytes = Take(4);
    if (!bytes) return false;
    *value = format::GetU32(reinterpret_cast<const unsigned char *>(bytes->data()));
    return true;
  }
  // Skips count bytes without keeping them.
  bool Skip(std::uint64_t count) {
    while (count > 0) {
      const std::uint64_t here = buffer_.size() - at_;
      if (count <= here) {
        at_ += static_cast<std::size_t>(count);
        return true;
      }
      count -= here;
      at_ = buffer_.size();
      if (!Fill(static_cast<std::size_t>(std::min<std::uint64_t>(count, kPieceSize)))) {
        return false;
      }
    }
    return true;
  }

 private:
  // Makes count unconsumed bytes stand in the buffer, reading pieces.
  bool Fill(std::size_t count) {
    if (buffer_.size() - at_ >= count) return true;
    if (count > left()) return false;
    buffer_.erase(0, at_);
    at_ = 0;
    while (buffer_.size() < count) {
      if (!ReadPiece()) return false;
    }
    return true;
  }

  bool ReadPiece() {
    if (left_ == 0) return false;
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(left_, kPieceSize));
    std::string cipher(size, '\0');
    std::size_t got = 0;
    while (got < size) {
      int error = 0;
      const long n = Os_Read(fd_, cipher.data() + got, size - got, &error);
      if (n <= 0) {
        problem_ = n < 0 ? Os_ErrorText(error)
                         : std::string("the file became shorter while it was read");
        problem_ += " (at byte " + std::to_string(read_ + got) + ")";
        return false;
      }
      got += static_cast<std::size_t>(n);
    }
    std::optional<std::string> plain = DictSource_Decrypt(cipher);
    if (!plain) {
      problem_ = "the cipher cannot be set up";
      return false;
    }
    for (std::size_t k = 0; k < format::kBlockSize; ++k) (*plain)[k] ^= previous_[k];
    std::memcpy(previous_.data(), cipher.data() + size - format::kBlockSize, format::kBlockSize);
    buffer_ += *plain;
    left_ -= size;
    read_ += size;
    return true;
  }

  int fd_;
  std::uint64_t left_;       // plaintext bytes not yet read from the file
  std::uint64_t read_ = 0;   // bytes read from the file
  std::array<char, format::kBlockSize> previous_{};  // the zero IV, then the last block read
  std::string buffer_;
  std::size_t at_ = 0;
  std::string problem_;
};

bool SkipHeaderText(PlaintextStream &stream) {
  std::uint32_t length = 0;
  return stream.U32(&length) && stream.Skip(length);
}

bool Header(PlaintextStream &stream) {
  const std::optional<std::string_view> start =
      stream.Take(format::kMagicSize + format::kReservedSize);
  if (!start || start->substr(0, format::kMagicSize) !=
                    std::string_view(reinterpret_cast<const char *>(format::kMagic),
                                     format::kMagicSize)) {
    return false;
  }
  std::uint32_t version = 0;
  if (!stream.U32(&version)) return false;
  if (version == format::kVersion1) return true;
  std::uint32_t number = 0;
  return version == format::kVersion2 && stream.U32(&number) && SkipHeaderText(stream) &&
         SkipHeaderText(stream);
}

// Walks one entry; false when the file ends inside it.
bool SkipEntry(PlaintextStream &stream) {
  if (!stream.Skip(4)) return false;  // the text-area size
  for (const auto &field : kDictSourceEntryFields) {
    std::uint32_t value = 0;
    if (!stream.U32(&value)) return false;
    if (field.text != nullptr && !stream.Skip(value)) return false;
  }
  return true;
}

void Records(PlaintextStream &stream,
             const std::function<void(std::string_view stored)> &headword) {
  for (;;) {
    std::uint32_t length = 0;
    if (!stream.U32(&length)) return;
    if (length == 0) continue;
    if (length > stream.left()) return;
    const std::optional<std::string_view> bytes = stream.Take(length);
    if (!bytes) return;
    if ((*bytes)[0] == '\0') continue;
    const std::string stored(bytes->substr(0, bytes->find('\0')));
    std::uint32_t count = 0;
    if (!stream.U32(&count)) return;
    headword(stored);
    for (std::uint32_t e = 0; e < count; ++e) {
      if (!SkipEntry(stream)) return;
    }
  }
}

}  // namespace

bool HeadwordScan_File(const std::string &path,
                       const std::function<void(std::string_view stored)> &headword,
                       std::string *problem) {
  const int fd = Os_OpenForReading(path);
  if (fd < 0) {
    *problem = errno == EISDIR ? "cannot read " + Quote(path) + ": it is not a regular file"
                               : "cannot open " + Quote(path) + ": " + Os_ErrorText(errno);
    return false;
  }
  const OsFileStatus status = Os_StatusOfDescriptor(fd);
  if (status.kind != OsFileKind::kRegular) {
    Os_Close(fd);
    *problem = "cannot read " + Quote(path) + ": " +
               (status.kind == OsFileKind::kMissing ? std::string("it cannot be looked at")
                                                    : std::string("it is not a regular file"));
    return false;
  }
  const auto size = static_cast<std::uint64_t>(status.size);
  PlaintextStream stream(fd, size - size % format::kBlockSize);
  if (Header(stream)) Records(stream, headword);
  Os_Close(fd);
  if (!stream.problem().empty()) {
    *problem = "cannot read " + Quote(path) + ": " + stream.problem();
    return false;
  }
  return true;
}

}  // namespace kivdict::tool
