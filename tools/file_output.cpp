// Checked writes, and files replaced by a rename. The temporary file's path
// lives in a static buffer that the signal handler reads; the signals are
// blocked while the file is created, renamed or removed, so the handler never
// sees a path that is half set or a file that is already in place.
#include "tools/file_output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace kivdict::tool {
namespace {

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The temporary file to remove when a signal ends the tool.
char pendingTemporary[PATH_MAX + 64];
volatile sig_atomic_t pendingArmed = 0;

extern "C" void RemovePendingAndDie(int signalNumber) {
  if (pendingArmed != 0) unlink(pendingTemporary);
  // The handler was reset to the default on entry: the signal ends the
  // process as it would have without us.
  raise(signalNumber);
}

// Blocks the cleanup signals for its lifetime.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kCleanupSignals) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsBlocked(const SignalsBlocked &) = delete;
  SignalsBlocked &operator=(const SignalsBlocked &) = delete;

 private:
  sigset_t old_;
};

std::string DirectoryOf(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

// ---- FdOutput ---------------------------------------------------------------

FdOutput::~FdOutput() = default;

bool FdOutput::WriteAll(const char *data, std::size_t size) {
  while (size > 0 && error_ == 0) {
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      break;
    }
    if (written == 0) {
      error_ = EIO;
      break;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return error_ == 0;
}

bool FdOutput::Flush() {
  const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
  if (pending > 0) WriteAll(pbase(), pending);
  setp(buffer_, buffer_ + sizeof buffer_);
  return error_ == 0;
}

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
  if (size <= static_cast<std::size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), s, size);
    pbump(static_cast<int>(size));
    return n;
  }
  if (!Flush() || !WriteAll(s, size)) return 0;
  return n;
}

int FdOutput::sync() { return Flush() ? 0 : -1; }

// ---- signals, identities ------------------------------------------------------

void Output_InstallSignalCleanup() {
  for (int s : kCleanupSignals) {
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemovePendingAndDie;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(s, &action, nullptr);
  }
}

namespace {

FileIdentity IdentityOf(const struct stat &st) {
  FileIdentity identity;
  identity.exists = true;
  identity.device = st.st_dev;
  identity.inode = st.st_ino;
  return identity;
}

}  // namespace

FileIdentity File_IdentityOfPath(const std::string &path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return IdentityOf(st);
}

FileIdentity File_IdentityOfDescriptor(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  return IdentityOf(st);
}

std::string Output_ErrorText(int error) { return std::strerror(error); }

bool OutputTarget_Inspect(const std::string &path, OutputTarget *target, std::string *problem) {
  *target = OutputTarget{};
  target->resolved = path;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;  // a new file
    *problem = Output_ErrorText(errno);
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                     &std::free);
    if (real == nullptr) {
      *problem = "it is a symbolic link to a file that cannot be reached (" +
                 Output_ErrorText(errno) + ")";
      return false;
    }
    target->resolved = real.get();
    if (::stat(target->resolved.c_str(), &st) != 0) {
      *problem = Output_ErrorText(errno);
      return false;
    }
  }
  if (S_ISDIR(st.st_mode)) {
    *problem = "it is a directory";
    return false;
  }
  target->exists = true;
  target->regular = S_ISREG(st.st_mode);
  target->size = st.st_size;
  target->mode = st.st_mode & 07777;
  target->identity = IdentityOf(st);
  return true;
}

// ---- ReplacementFile ----------------------------------------------------------

ReplacementFile::~ReplacementFile() { Discard(); }

void ReplacementFile::Discard() {
  delete buffer_;
  buffer_ = nullptr;
  stream_.rdbuf(nullptr);
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    SignalsBlocked blocked;
    ::unlink(temporary_.c_str());
    pendingArmed = 0;
    temporary_.clear();
  }
}

bool ReplacementFile::Open(const OutputTarget &target, std::string *problem) {
  Discard();
  target_ = target;
  if (target.exists && !target.regular) {
    // A device or a FIFO: nothing to rename over, so the bytes go to it.
    fd_ = ::open(target.resolved.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) {
      *problem = Output_ErrorText(errno);
      return false;
    }
    direct_ = true;
  } else {
    direct_ = false;
    const std::string pattern =
        DirectoryOf(target.resolved) + "/." + NameOf(target.resolved) + ".kivdict-XXXXXX";
    if (pattern.size() >= sizeof pendingTemporary) {
      *problem = "its path is too long";
      return false;
    }
    SignalsBlocked blocked;
    std::memcpy(pendingTemporary, pattern.c_str(), pattern.size() + 1);
    fd_ = ::mkostemp(pendingTemporary, O_CLOEXEC);
    if (fd_ < 0) {
      *problem = Output_ErrorText(errno);
      return false;
    }
    temporary_ = pendingTemporary;
    pendingArmed = 1;
  }
  buffer_ = new FdOutput(fd_);
  stream_.rdbuf(buffer_);
  stream_.clear();
  return true;
}

bool ReplacementFile::Commit(std::string *problem) {
  if (fd_ < 0 || buffer_ == nullptr) {
    *problem = "nothing was opened";
    return false;
  }
  stream_.flush();
  if (!buffer_->Flush()) {
    *problem = Output_ErrorText(buffer_->error());
    Discard();
    return false;
  }
  if (direct_) {
    const int fd = fd_;
    fd_ = -1;
    Discard();
    if (::close(fd) != 0) {
      *problem = Output_ErrorText(errno);
      return false;
    }
    return true;
  }
  const mode_t mode = target_.exists ? target_.mode : NewFileMode();
  if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0) {
    *problem = Output_ErrorText(errno);
    Discard();
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    *problem = Output_ErrorText(errno);
    Discard();
    return false;
  }
  {
    SignalsBlocked blocked;
    if (::rename(temporary_.c_str(), target_.resolved.c_str()) != 0) {
      *problem = Output_ErrorText(errno);
      // Discard below removes the temporary file.
    } else {
      pendingArmed = 0;
      temporary_.clear();
    }
  }
  if (!temporary_.empty()) {
    Discard();
    return false;
  }
  Discard();
  // The rename reaches the disk with the directory.
  const int directory = ::open(DirectoryOf(target_.resolved).c_str(), O_RDONLY | O_CLOEXEC);
  if (directory >= 0) {
    const bool synced = ::fsync(directory) == 0 || errno == EINVAL;
    const int syncError = errno;
    ::close(directory);
    if (!synced) {
      *problem = "written, but its directory could not be synced: " + Output_ErrorText(syncError);
      return false;
    }
  }
  return true;
}

}  // namespace kivdict::tool
