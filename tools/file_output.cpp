// Checked writes, the temporary file's name, and file identities; what
// every system shares. The temporary file itself, its replacing of the old
// file and its removal on a signal or Ctrl-C are in file_output_posix.cpp
// and file_output_windows.cpp.
#include "tools/file_output.h"

#include <algorithm>
#include <cstring>

#include "tools/os.h"
#include "tools/utf8.h"

namespace kivdict::tool {

// ---- FdOutput ---------------------------------------------------------------

FdOutput::~FdOutput() = default;

// Os_Write may take only part of the data, so the loop moves on by what was taken. Once error_ is
// set the loop is not entered again, which keeps the first errno and puts no later bytes after a
// gap.
bool FdOutput::WriteAll(const char *data, std::size_t size) {
  while (size > 0 && error_ == 0) {
    const long written = Os_Write(fd_, data, size, &error_);
    if (written < 0) break;
    data += written;
    size -= static_cast<std::size_t>(written);
    written_ += static_cast<std::uint64_t>(written);
  }
  // With a step of 100 and writes of 60, the second write brings the total to 120 and bytes 0 to
  // 119 are requested; the next request comes at 220 or more.
  if (writebackStep_ != 0 && written_ - writtenBack_ >= writebackStep_) {
    Os_StartWriteback(fd_, writtenBack_, written_ - writtenBack_);
    writtenBack_ = written_;
  }
  return error_ == 0;
}

bool FdOutput::Flush() {
  const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
  if (pending > 0) WriteAll(pbase(), pending);
  // The buffer is emptied even after a failure: its bytes are dropped, and error_ keeps the result
  // false from then on.
  setp(buffer_, buffer_ + sizeof buffer_);
  return error_ == 0;
}

// Called when the buffer is full. Flushing makes room for c; an eof argument asks for the flush
// alone, and not_eof turns it into a value that means success.
FdOutput::int_type FdOutput::overflow(int_type c) {
  if (!Flush()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize FdOutput::xsputn(const char *s, std::streamsize n) {
  const auto size = static_cast<std::size_t>(n);
  // With 60000 bytes held, 5536 are free, so a piece of 10000 does not fit: the held bytes go out
  // first to keep the order, then the piece is written without a copy.
  if (size <= static_cast<std::size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), s, size);
    pbump(static_cast<int>(size));
    return n;
  }
  if (!Flush() || !WriteAll(s, size)) return 0;
  return n;
}

int FdOutput::sync() { return Flush() ? 0 : -1; }

// ---- ReplacementFile --------------------------------------------------------

bool ReplacementFile::WriteOut(std::string *problem, bool *closed) {
  *closed = false;
  if (fd_ < 0 || buffer_ == nullptr) {
    *problem = "nothing was opened";
    return false;
  }
  stream_.flush();
  // A stream already in a failed state skips its own flush, so the buffer is asked directly; after
  // a good flush nothing is pending and this only reports error_.
  if (!buffer_->Flush()) {
    *problem = Output_ErrorText(buffer_->error());
    Discard();
    return false;
  }
  if (!direct_) return true;
  // The descriptor is taken out of fd_ before Discard so that it is closed once, here, where an
  // error from the close can still be told.
  const int fd = fd_;
  fd_ = -1;
  Discard();
  const int error = Os_Close(fd);
  if (error != 0) {
    *problem = Output_ErrorText(error);
    return false;
  }
  *closed = true;
  return true;
}

// ---- names, identities ---------------------------------------------------------

std::string Output_TemporaryName(const std::string &name, long nameMax) {
  static constexpr std::string_view kTail = ".kivdict-XXXXXX";
  // The tail has 15 bytes and the leading dot 1, so a nameMax of 255 leaves 239 for the name. A
  // limit of 16 or less, or a negative one, gives 0 instead of wrapping round.
  const std::size_t room = nameMax > 0 && static_cast<std::size_t>(nameMax) > kTail.size() + 1
                               ? static_cast<std::size_t>(nameMax) - kTail.size() - 1
                               : 0;
  std::size_t keep = std::min(name.size(), room);
  if (keep < name.size() && Utf8_IsValid(name)) {
    // Not in the middle of a character: back to the start of the one cut.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  }
  return "." + name.substr(0, keep) + std::string(kTail);
}

FileIdentity File_IdentityOfPath(const std::string &path) {
  return Os_StatusOfPath(path, true).identity;
}

FileIdentity File_IdentityOfDescriptor(int fd) { return Os_StatusOfDescriptor(fd).identity; }

FileIdentity File_IdentityOfStandardOutput() {
  const OsFileStatus status = Os_StatusOfDescriptor(1);
  // An empty identity has exists false, so Same is false against every file.
  return status.kind == OsFileKind::kRegular ? status.identity : FileIdentity{};
}

std::string Output_ErrorText(int error) { return Os_ErrorText(error); }

}  // namespace kivdict::tool
