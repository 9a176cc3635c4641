// Writes that lose nothing. Every byte the tool writes goes through an
// FdOutput, which remembers the first write that failed (with its errno), so
// that a full disk or a closed pipe becomes a message and exit status 1
// instead of a silently short file. A file that replaces another is written
// as a temporary file beside it, flushed, synced, given the old file's owner,
// group and mode and renamed over it (on Windows: flushed and put in place
// with ReplaceFileW, which keeps the old file's security and attributes, or
// MoveFileExW with write-through for a new file); until then the old file
// stays as it was, and on any failure, or on any terminating signal the tool
// can catch (on Windows Ctrl-C, Ctrl-Break and the console's closing), the
// temporary file is removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace kivdict::tool {

// An output stream buffer over a file descriptor that it does not own.
class FdOutput : public std::streambuf {
 public:
  explicit FdOutput(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
  ~FdOutput() override;
  FdOutput(const FdOutput &) = delete;
  FdOutput &operator=(const FdOutput &) = delete;

  // Writes what is buffered; false once any write has failed.
  bool Flush();
  // The errno of the first failed write, 0 while none failed.
  int error() const { return error_; }
  // For a file written from its start and synced once complete: the system
  // is asked to start writing it to disk every step bytes written, so that
  // the sync waits for the last step only.
  void StartWritebackEvery(std::uint64_t step) { writebackStep_ = step; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char *s, std::streamsize n) override;
  int sync() override;

 private:
  bool WriteAll(const char *data, std::size_t size);

  int fd_;
  int error_ = 0;
  std::uint64_t writebackStep_ = 0;  // 0: never
  std::uint64_t written_ = 0;        // bytes written
  std::uint64_t writtenBack_ = 0;    // bytes the system was asked to write back
  char buffer_[1 << 16];
};

// Installs the handlers that remove a pending temporary file when a signal
// ends the tool (SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGALRM, SIGUSR1 and the
// rest whose default is to terminate, faults aside; a signal that was
// ignored at start stays ignored), and ignores SIGXFSZ, so that a write over the file-size
// limit fails with EFBIG like any other write; on Windows, the console
// control handler that does the same for Ctrl-C, Ctrl-Break and the
// console's closing. Call once, early.
void Output_InstallSignalCleanup();

// The name of the temporary file beside an output called name, in a
// directory whose names have at most nameMax bytes: ".NAME.kivdict-XXXXXX"
// (the X for mkstemp), with NAME shortened, at a character boundary when it
// is UTF-8, so that the whole fits.
std::string Output_TemporaryName(const std::string &name, long nameMax);

// Where a file stands, for telling whether two paths name the same file:
// device and inode on POSIX, volume serial number and file ID on Windows.
// There a volume of 0 is one that the system did not name (Wine does not,
// for a standard stream that the shell redirected to a file), and the file
// ID decides alone: a command then refuses rather than write into its input.
struct FileIdentity {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool Same(const FileIdentity &other) const {
#if defined(_WIN32)
    const bool sameDevice = device == other.device || device == 0 || other.device == 0;
#else
    const bool sameDevice = device == other.device;
#endif
    return exists && other.exists && sameDevice && inode == other.inode;
  }
};
FileIdentity File_IdentityOfPath(const std::string &path);
FileIdentity File_IdentityOfDescriptor(int fd);
// Standard output's file when it is a regular file; none for a terminal, a
// pipe, a device (/dev/null) or a closed descriptor, which no command reads.
FileIdentity File_IdentityOfStandardOutput();

// What stands at an output path before it is written.
struct OutputTarget {
  std::string path;        // as given, for messages
  std::string resolved;    // through symbolic links: the file that is replaced
  bool exists = false;
  bool regular = false;    // an existing regular file (replaced by a rename)
  std::int64_t size = 0;   // of an existing regular file
  std::uint32_t mode = 0;  // its permission bits, which the new file keeps
  std::uint32_t owner = 0; // its owner and group, which the new file keeps
  std::uint32_t group = 0; //   where the process may set them (POSIX; on
                           //   Windows the replacement keeps the old file's
                           //   security and attributes)
  FileIdentity identity;
};

// Looks at path; false with *problem set when nothing can be written there
// (a directory, a link that leads nowhere).
bool OutputTarget_Inspect(const std::string &path, OutputTarget *target, std::string *problem);

// A file written in full or not at all. For a target that is not an
// existing regular file of its own (a device such as /dev/full, a FIFO), the
// bytes go to it directly; every write is still checked.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile();  // removes the temporary file unless committed
  ReplacementFile(const ReplacementFile &) = delete;
  ReplacementFile &operator=(const ReplacementFile &) = delete;

  // Creates the temporary file beside target.resolved (or opens the device);
  // false with *problem set when that fails.
  bool Open(const OutputTarget &target, std::string *problem);
  // The stream to write to; its failures show at Commit.
  std::ostream &stream() { return stream_; }
  // Flushes and syncs the file, gives it the old file's owner, group and
  // permissions (or those of a new file under the umask), closes it and
  // renames it over the target, then syncs the directory. False with
  // *problem set when any step fails; the target is then unchanged.
  bool Commit(std::string *problem);
  // After a Commit that succeeded but could not keep the old owner or group (only root
  // may give a file away): what the file now belongs to and what it did,
  // for a note; empty otherwise.
  const std::string &ownershipNote() const { return ownershipNote_; }
  // After a Commit that failed: true when the old file is gone all the same
  // (its replacement having removed it, *problem says where the new
  // contents are), so that it is not said to be left as it was.
  bool oldFileRemoved() const { return oldFileRemoved_; }

 private:
  // What every system's Commit does first: the stream's bytes written to
  // the file, and a device (written directly) closed, after which *closed
  // is true and nothing is left to do. False with *problem set on a
  // failure, the temporary file then removed.
  bool WriteOut(std::string *problem, bool *closed);
  void Discard();
  bool KeepOwnership(std::string *problem);

  OutputTarget target_;
  std::string ownershipNote_;
  std::string temporary_;
  int fd_ = -1;
  bool direct_ = false;
  bool oldFileRemoved_ = false;
  FdOutput *buffer_ = nullptr;
  std::ostream stream_{nullptr};
};

// The system's text for an errno value.
std::string Output_ErrorText(int error);

}  // namespace kivdict::tool
