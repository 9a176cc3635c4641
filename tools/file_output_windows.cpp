// Files replaced on Windows. The temporary file beside the target is
// created with CreateFileW (a new name, shared for deletion so that the
// console control handler can remove it while it is open), written through
// a runtime descriptor, flushed to the disk with FlushFileBuffers, and put
// in place with ReplaceFileW when the target exists (the old file keeps its
// place until the new one is whole, and the new one takes the old one's
// security, attributes and creation time) or with MoveFileExW and
// MOVEFILE_WRITE_THROUGH when it does not. A lock stands in for the POSIX
// side's blocked signals: the handler, which the system runs on a thread of
// its own, never sees a path that is half set, and never removes a file
// that is already in place.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstring>

#include "tools/file_output.h"
#include "tools/os.h"
#include "tools/os_windows.h"
#include "tools/utf8.h"

namespace kivdict::tool {
namespace {

// The temporary file to remove when Ctrl-C, Ctrl-Break or the closing of
// the console ends the tool.
CRITICAL_SECTION pendingLock;
wchar_t pendingTemporary[32768];
bool pendingArmed = false;

class PendingLocked {
 public:
  PendingLocked() { EnterCriticalSection(&pendingLock); }
  ~PendingLocked() { LeaveCriticalSection(&pendingLock); }
  PendingLocked(const PendingLocked &) = delete;
  PendingLocked &operator=(const PendingLocked &) = delete;
};

struct PendingLockInit {
  PendingLockInit() { InitializeCriticalSection(&pendingLock); }
} pendingLockInit;

BOOL WINAPI RemovePendingOnControl(DWORD) {
  {
    PendingLocked locked;
    if (pendingArmed) DeleteFileW(pendingTemporary);
    pendingArmed = false;
  }
  // Not handled here: the system's default handler ends the process, with
  // the status a Ctrl-C gives.
  return FALSE;
}

std::size_t LastSeparator(const std::string &path) { return path.find_last_of("/\\"); }

std::string DirectoryOf(const std::string &path) {
  const std::size_t slash = LastSeparator(path);
  if (slash == std::string::npos) {
    // "C:name" is name in drive C's current directory.
    return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string();
  }
  return path.substr(0, slash + 1);
}

std::string NameOf(const std::string &path) {
  std::size_t slash = LastSeparator(path);
  if (slash == std::string::npos && path.size() >= 2 && path[1] == ':') slash = 1;
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The final path of a file that a link leads to, without the "\\?\" that
// GetFinalPathNameByHandleW puts before it; empty when it cannot be found.
std::string FinalPath(const std::wstring &path, DWORD *error) {
  const HANDLE handle =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return {};
  }
  std::wstring final(32768, L'\0');
  const DWORD length = GetFinalPathNameByHandleW(handle, final.data(),
                                                 static_cast<DWORD>(final.size()),
                                                 FILE_NAME_NORMALIZED);
  *error = GetLastError();
  CloseHandle(handle);
  if (length == 0 || length >= final.size()) return {};
  final.resize(length);
  if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    final = L"\\\\" + final.substr(8);
  } else if (final.rfind(L"\\\\?\\", 0) == 0) {
    final = final.substr(4);
  }
  return Os_Narrow(final);
}

// The full path of path (Wine's ReplaceFileW takes no relative one).
std::wstring FullPath(const std::wstring &path) {
  const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  if (written == 0 || written >= length) return path;
  full.resize(written);
  return full;
}

}  // namespace

void Output_InstallSignalCleanup() { SetConsoleCtrlHandler(RemovePendingOnControl, TRUE); }

bool OutputTarget_Inspect(const std::string &path, OutputTarget *target, std::string *problem) {
  *target = OutputTarget{};
  target->path = path;
  target->resolved = path;
  int error = 0;
  const OsFileStatus itself = Os_StatusOfPath(path, false, &error);
  if (itself.kind == OsFileKind::kMissing) {
    if (error == ENOENT) return true;  // a new file
    *problem = Output_ErrorText(error);
    return false;
  }
  OsFileStatus status = itself;
  if (itself.kind == OsFileKind::kLink) {
    std::wstring wide;
    Os_Wide(path, &wide);
    DWORD why = 0;
    const std::string final = FinalPath(wide, &why);
    if (final.empty()) {
      *problem = "it is a symbolic link to a file that cannot be reached (" +
                 Os_Win32ErrorText(why) + ")";
      return false;
    }
    target->resolved = final;
    status = Os_StatusOfPath(final, true, &error);
    if (status.kind == OsFileKind::kMissing) {
      *problem = Output_ErrorText(error);
      return false;
    }
  }
  if (status.kind == OsFileKind::kDirectory) {
    *problem = "it is a directory";
    return false;
  }
  target->exists = true;
  target->regular = status.kind == OsFileKind::kRegular;
  target->size = status.size;
  target->identity = status.identity;
  return true;
}

// ---- ReplacementFile ----------------------------------------------------------

ReplacementFile::~ReplacementFile() { Discard(); }

void ReplacementFile::Discard() {
  delete buffer_;
  buffer_ = nullptr;
  stream_.rdbuf(nullptr);
  if (fd_ >= 0) {
    _close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    PendingLocked locked;
    std::wstring wide;
    if (Os_Wide(temporary_, &wide)) DeleteFileW(wide.c_str());
    pendingArmed = false;
    temporary_.clear();
  }
}

bool ReplacementFile::Open(const OutputTarget &target, std::string *problem) {
  Discard();
  target_ = target;
  ownershipNote_.clear();
  std::wstring wide;
  if (target.exists && !target.regular) {
    // A device such as NUL or a named pipe: nothing to replace, so the bytes
    // go to it.
    if (!Os_Wide(target.resolved, &wide)) {
      *problem = "its name is not UTF-8";
      return false;
    }
    fd_ = _wopen(wide.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (fd_ < 0) {
      *problem = Output_ErrorText(errno);
      return false;
    }
    direct_ = true;
  } else {
    direct_ = false;
    // Names of up to 255 UTF-16 units; a UTF-8 name of 255 bytes has no more.
    const std::string stem =
        DirectoryOf(target.resolved) + Output_TemporaryName(NameOf(target.resolved), 255);
    const std::size_t xs = stem.size() - 6;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned long long seed = GetTickCount64() ^ (std::uint64_t{GetCurrentProcessId()} << 32) ^
                              reinterpret_cast<std::uintptr_t>(this);
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD failure = ERROR_FILE_EXISTS;
    std::string name = stem;
    PendingLocked locked;
    for (int attempt = 0; attempt < 100 && failure == ERROR_FILE_EXISTS; ++attempt) {
      for (std::size_t k = 0; k < 6; ++k) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        name[xs + k] = kLetters[(seed >> 33) % (sizeof kLetters - 1)];
      }
      if (!Os_Wide(name, &wide)) {
        *problem = "its name is not UTF-8";
        return false;
      }
      if (wide.size() >= sizeof pendingTemporary / sizeof pendingTemporary[0]) {
        *problem = "its path is too long";
        return false;
      }
      handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      failure = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    }
    if (handle == INVALID_HANDLE_VALUE) {
      *problem = Os_Win32ErrorText(failure);
      return false;
    }
    fd_ = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd_ < 0) {
      CloseHandle(handle);
      DeleteFileW(wide.c_str());
      *problem = "no descriptor for the temporary file";
      return false;
    }
    std::memcpy(pendingTemporary, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    temporary_ = name;
    pendingArmed = true;
  }
  buffer_ = new FdOutput(fd_);
  stream_.rdbuf(buffer_);
  stream_.clear();
  return true;
}

bool ReplacementFile::KeepOwnership(std::string *) { return true; }

bool ReplacementFile::Commit(std::string *problem) {
  bool closed = false;
  if (!WriteOut(problem, &closed)) return false;
  if (closed) return true;
  if (FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(fd_))) == 0) {
    *problem = Os_Win32ErrorText(GetLastError());
    Discard();
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  const int closeError = Os_Close(fd);
  if (closeError != 0) {
    *problem = Output_ErrorText(closeError);
    Discard();
    return false;
  }
  std::wstring temporary, replaced;
  Os_Wide(temporary_, &temporary);
  if (!Os_Wide(target_.resolved, &replaced)) {
    *problem = "its name is not UTF-8";
    Discard();
    return false;
  }
  temporary = FullPath(temporary);
  replaced = FullPath(replaced);
  {
    PendingLocked locked;
    BOOL done = FALSE;
    DWORD failure = ERROR_SUCCESS;
    if (target_.exists) {
      done = ReplaceFileW(replaced.c_str(), temporary.c_str(), nullptr,
                          REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
      failure = done ? ERROR_SUCCESS : GetLastError();
      // Gone since it was looked at, or (ERROR_UNABLE_TO_MOVE_REPLACEMENT)
      // removed by ReplaceFileW itself before the new file could take its
      // name: then the new file is put there by a move.
      const bool gone = GetFileAttributesW(replaced.c_str()) == INVALID_FILE_ATTRIBUTES &&
                        GetLastError() == ERROR_FILE_NOT_FOUND;
      if (!done && gone) {
        done = MoveFileExW(temporary.c_str(), replaced.c_str(), MOVEFILE_WRITE_THROUGH);
        if (!done && failure != ERROR_FILE_NOT_FOUND) {
          // The old file is gone and the new one cannot take its name: the
          // new one is all there is, and stays where it is.
          *problem = Os_Win32ErrorText(GetLastError()) + "; the old file was removed, and the " +
                     "new contents are in " + Quote(temporary_);
          oldFileRemoved_ = true;
          pendingArmed = false;
          temporary_.clear();
          Discard();
          return false;
        }
        if (!done) failure = GetLastError();
      }
    } else {
      done = MoveFileExW(temporary.c_str(), replaced.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
      failure = done ? ERROR_SUCCESS : GetLastError();
    }
    if (done) {
      pendingArmed = false;
      temporary_.clear();
    } else {
      *problem = Os_Win32ErrorText(failure);
    }
  }
  const bool committed = temporary_.empty();
  Discard();  // removes the temporary file when it was not put in place
  return committed;
}

}  // namespace kivdict::tool
