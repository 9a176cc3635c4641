// The tool's operating system layer on POSIX systems: open(2), read(2),
// write(2), stat(2) and lstat(2) as they are.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/os.h"

namespace kivdict::tool {
namespace {

OsFileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return OsFileKind::kRegular;
  if (S_ISDIR(mode)) return OsFileKind::kDirectory;
  if (S_ISFIFO(mode)) return OsFileKind::kFifo;
  if (S_ISSOCK(mode)) return OsFileKind::kSocket;
  // Character and block devices are not told apart.
  if (S_ISCHR(mode) || S_ISBLK(mode)) return OsFileKind::kDevice;
  // Can hold only for a status from lstat, since stat and fstat never describe the link itself.
  if (S_ISLNK(mode)) return OsFileKind::kLink;
  return OsFileKind::kOther;
}

// The one place that sets identity.exists, so the default status returned after a failed call
// reads as kMissing without an identity. Device and inode together identify a file; an inode
// number alone repeats across file systems.
OsFileStatus StatusOf(const struct stat &st) {
  OsFileStatus status;
  status.kind = KindOf(st.st_mode);
  status.size = static_cast<std::int64_t>(st.st_size);
  status.identity.exists = true;
  status.identity.device = static_cast<std::uint64_t>(st.st_dev);
  status.identity.inode = static_cast<std::uint64_t>(st.st_ino);
  return status;
}

}  // namespace

int Os_OpenForReading(const std::string &path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

long Os_Read(int fd, char *buffer, std::size_t size, int *error) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    // A signal that arrives before any byte was read is no failure.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) *error = errno;
    return static_cast<long>(got);
  }
}

// Only starts the writing of dirty pages; it neither waits nor makes the data durable, so it
// cannot replace the later sync.
void Os_StartWriteback(int fd, std::uint64_t offset, std::uint64_t size) {
#if defined(__linux__)
  // Errors are the sync's to report.
  (void)::sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(size),
                          SYNC_FILE_RANGE_WRITE);
#else
  (void)fd, (void)offset, (void)size;
#endif
}

// May write less than size, so the caller has to go on from the returned count. size has to be
// above 0.
long Os_Write(int fd, const char *data, std::size_t size, int *error) {
  for (;;) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      *error = errno;
      return -1;
    }
    // Reported as an error because a caller that loops until all is written would otherwise never
    // end.
    if (written == 0) {
      *error = EIO;
      return -1;
    }
    return static_cast<long>(written);
  }
}

// Not retried on EINTR: Linux has released the descriptor by then, and a second close could hit
// one that was opened since.
int Os_Close(int fd) { return ::close(fd) == 0 ? 0 : errno; }

OsFileStatus Os_StatusOfPath(const std::string &path, bool followLinks, int *error) {
  struct stat st {};
  if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
    // On success *error is left untouched.
    if (error != nullptr) *error = errno;
    return {};
  }
  return StatusOf(st);
}

OsFileStatus Os_StatusOfDescriptor(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  return StatusOf(st);
}

bool Os_IsTerminal(int fd) { return ::isatty(fd) == 1; }

// The pattern needs no conversion here, so none is refused.
std::string Os_PatternProblem(const std::string &) { return ""; }

std::string Os_ErrorText(int error) { return std::strerror(error); }

// Leaves out the null that ends argv; main appends its own.
std::vector<std::string> Os_Arguments(int argc, char **argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void Os_PrepareStandardStreams() {}

void Os_PrepareThreads() {
#if defined(__GLIBC__)
  // The new default applies to threads created later without attributes of their own; the main
  // thread keeps its stack.
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return;
  // Left at the default where the system refuses it.
  if (pthread_attr_setstacksize(&attributes, std::size_t{256} << 10) == 0) {
    (void)pthread_setattr_default_np(&attributes);
  }
  pthread_attr_destroy(&attributes);
#endif
}

}  // namespace kivdict::tool
