// Files replaced by a rename on POSIX systems. The temporary file's path
// lives in a static buffer that the signal handler reads; the signals are
// blocked while the file is created, renamed or removed, so the handler never
// sees a path that is half set or a file that is already in place.
#include "tools/file_output.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "tools/utf8.h"

namespace kivdict::tool {
namespace {

// How often a temporary file's written bytes are handed to the disk: often
// enough that the sync at the end waits for little, seldom enough that the
// calls cost nothing beside the writes.
constexpr std::uint64_t kWritebackStep = std::uint64_t{8} << 20;

// Every signal whose default ends the process and that a user or the system
// sends from outside (SIGPIPE, SIGXCPU and SIGSYS come from the kernel), so
// that none of them leaves a temporary file behind; the real-time signals
// are added to it. Faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP)
// are left to their default and to the sanitizers' handlers. SIGXFSZ is
// ignored instead (Output_InstallSignalCleanup).
constexpr int kCleanupSignals[] = {
    SIGHUP,  SIGINT,    SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2,
    SIGPOLL, SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS,
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
};

template <typename Each>
void ForEachCleanupSignal(Each each) {
  for (int s : kCleanupSignals) each(s);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) each(s);
#endif
}

sigset_t CleanupSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  ForEachCleanupSignal([&](int s) { sigaddset(&set, s); });
  return set;
}

// The temporary file to remove when a signal ends the tool.
char pendingTemporary[PATH_MAX + 64];
volatile sig_atomic_t pendingArmed = 0;

extern "C" void RemovePendingAndDie(int signalNumber) {
  if (pendingArmed != 0) unlink(pendingTemporary);
  // The handler was reset to the default on entry, and the signal stays
  // blocked until it returns: then the signal ends the process as it would
  // have without us.
  raise(signalNumber);
}

// Blocks the cleanup signals for its lifetime.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    const sigset_t set = CleanupSignalSet();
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

// "user:group", each by its name, or its number when it has none.
std::string OwnerText(uid_t owner, gid_t group) {
  const struct passwd *user = ::getpwuid(owner);
  const struct group *entry = ::getgrgid(group);
  return (user != nullptr ? std::string(user->pw_name) : std::to_string(owner)) + ":" +
         (entry != nullptr ? std::string(entry->gr_name) : std::to_string(group));
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

// ---- signals, targets ---------------------------------------------------------

void Output_InstallSignalCleanup() {
  // Killed by SIGXFSZ, the tool would leave a partial temporary file and no
  // message; ignored, the write fails with EFBIG and takes the error path.
  ::signal(SIGXFSZ, SIG_IGN);
  ForEachCleanupSignal([](int s) {
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = RemovePendingAndDie;
    // One handler at a time: a second signal waits until the first has
    // removed the file and ended the process.
    action.sa_mask = CleanupSignalSet();
    action.sa_flags = SA_RESETHAND;
    sigaction(s, &action, nullptr);
  });
}

bool OutputTarget_Inspect(const std::string &path, OutputTarget *target, std::string *problem) {
  *target = OutputTarget{};
  target->path = path;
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
  target->owner = st.st_uid;
  target->group = st.st_gid;
  target->identity.exists = true;
  target->identity.device = static_cast<std::uint64_t>(st.st_dev);
  target->identity.inode = static_cast<std::uint64_t>(st.st_ino);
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
  ownershipNote_.clear();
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
    const std::string directory = DirectoryOf(target.resolved);
    long nameMax = ::pathconf(directory.c_str(), _PC_NAME_MAX);
    if (nameMax <= 0) nameMax = 255;  // no limit, or none known
    const std::string pattern =
        directory + "/" + Output_TemporaryName(NameOf(target.resolved), nameMax);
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
  // The temporary file is synced at Commit: its disk writes start as it is
  // written, not all then.
  if (!direct_) buffer_->StartWritebackEvery(kWritebackStep);
  stream_.rdbuf(buffer_);
  stream_.clear();
  return true;
}

// Gives the temporary file the old file's owner and group, or failing that
// its group alone. Where the process may set neither, the file is written
// all the same and ownershipNote_ says what it now belongs to.
bool ReplacementFile::KeepOwnership(std::string *problem) {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    *problem = Output_ErrorText(errno);
    return false;
  }
  if (st.st_uid == target_.owner && st.st_gid == target_.group) return true;
  // EPERM: not root (a user may give a file only a group of their own);
  // EINVAL: an owner that this user namespace cannot name.
  const auto refused = [](int error) { return error == EPERM || error == EINVAL; };
  int refusal = 0;
  if (::fchown(fd_, target_.owner, target_.group) != 0) {
    refusal = errno;
    if (!refused(refusal)) {
      *problem = Output_ErrorText(refusal);
      return false;
    }
    if (st.st_gid != target_.group &&
        ::fchown(fd_, static_cast<uid_t>(-1), target_.group) != 0 && !refused(errno)) {
      *problem = Output_ErrorText(errno);
      return false;
    }
  }
  if (::fstat(fd_, &st) != 0) {
    *problem = Output_ErrorText(errno);
    return false;
  }
  if (st.st_uid != target_.owner || st.st_gid != target_.group) {
    const std::string why = refusal == EPERM ? "only root may give a file away"
                            : refusal != 0   ? Output_ErrorText(refusal)
                                             : "the file system keeps no other owner";
    ownershipNote_ = Quote(target_.path) + " now belongs to " + OwnerText(st.st_uid, st.st_gid) +
                     ", not to " + OwnerText(target_.owner, target_.group) + " (" + why + ")";
  }
  return true;
}

bool ReplacementFile::Commit(std::string *problem) {
  bool closed = false;
  if (!WriteOut(problem, &closed)) return false;
  if (closed) return true;
  mode_t mode = target_.exists ? target_.mode : NewFileMode();
  if (target_.exists && !KeepOwnership(problem)) {
    Discard();
    return false;
  }
  struct stat st {};
  if (!ownershipNote_.empty() && ::fstat(fd_, &st) == 0) {
    // A set-id bit is for the owner or group it was given with.
    if (st.st_uid != target_.owner) mode &= ~static_cast<mode_t>(S_ISUID);
    if (st.st_gid != target_.group) mode &= ~static_cast<mode_t>(S_ISGID);
  }
  // After the owner: chown clears the set-id bits.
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
