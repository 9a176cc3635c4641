// The tool's operating system layer on Windows. Paths go to the system as
// UTF-16 through the wide-character calls (_wopen, CreateFileW); the command
// line comes from GetCommandLineW. Descriptors are the C runtime's in binary
// mode. A console is written with WriteConsoleW, so that what the tool
// prints shows whatever code page the console has; pipes and files get the
// UTF-8 bytes as they are.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "tools/os.h"
#include "tools/os_windows.h"

namespace kivdict::tool {

bool Os_Wide(std::string_view text, std::wstring *wide) {
  wide->clear();
  if (text.empty()) return true;
  if (text.find('\0') != std::string_view::npos || text.size() > 0x7FFFFFFF) return false;
  const int size = static_cast<int>(text.size());
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) return false;
  wide->resize(static_cast<std::size_t>(length));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide->data(), length);
  return true;
}

std::string Os_Narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(std::min<std::size_t>(wide.size(), 0x7FFFFFFF));
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr,
                                         nullptr);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

std::string Os_Win32ErrorText(DWORD error) {
  wchar_t *buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) text = Os_Narrow(std::wstring_view(buffer, length));
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && std::strchr(" .\r\n", text.back()) != nullptr) text.pop_back();
  if (text.empty()) text = "system error " + std::to_string(error);
  return text;
}

int Os_ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    default:
      return EIO;
  }
}

namespace {

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// A disk file's kind, size and identity from the queries that need no
// access right of the handle (standard output redirected to a file may have
// been opened for writing alone); the identity is the volume's serial number
// and the file's ID, or the older file index where the system has no IDs.
OsFileStatus StatusOfHandle(HANDLE handle, bool linkItself) {
  OsFileStatus status;
  switch (GetFileType(handle)) {
    case FILE_TYPE_CHAR: status.kind = OsFileKind::kDevice; return status;
    case FILE_TYPE_PIPE: status.kind = OsFileKind::kFifo; return status;
    case FILE_TYPE_DISK: break;
    default: status.kind = OsFileKind::kOther; return status;
  }
  FILE_STANDARD_INFO standard{};
  if (GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) == 0) {
    status.kind = OsFileKind::kOther;
    return status;
  }
  FILE_ID_INFO id{};
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id) != 0) {
    std::uint64_t low = 0, high = 0;
    std::memcpy(&low, id.FileId.Identifier, sizeof low);
    std::memcpy(&high, id.FileId.Identifier + sizeof low, sizeof high);
    status.identity.exists = true;
    status.identity.device = id.VolumeSerialNumber;
    status.identity.inode = low ^ (high << 1 | high >> 63);
  } else if (GetFileInformationByHandle(handle, &info) != 0) {
    status.identity.exists = true;
    status.identity.device = info.dwVolumeSerialNumber;
    status.identity.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  }
  if (linkItself) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) != 0 &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK ||
         tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT)) {
      status.kind = OsFileKind::kLink;
      return status;
    }
  }
  if (standard.Directory) {
    status.kind = OsFileKind::kDirectory;
  } else {
    status.kind = OsFileKind::kRegular;
    status.size = standard.EndOfFile.QuadPart;
  }
  return status;
}

// What a console write has left of a character that its end cut, per
// standard stream.
std::string consoleCarry[3];

// The length of the last UTF-8 sequence of text when text ends inside it,
// else 0.
std::size_t CutSequence(std::string_view text) {
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, text.size()); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3
                               : (byte & 0xF8) == 0xF0                          ? 4
                                                                                 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

bool WriteConsole(HANDLE console, int fd, const char *data, std::size_t size, int *error) {
  std::string local;
  std::string &carry = fd >= 0 && fd < 3 ? consoleCarry[fd] : local;
  std::string text = carry + std::string(data, size);
  const std::size_t cut = CutSequence(text);
  carry = text.substr(text.size() - cut);
  text.resize(text.size() - cut);
  // Without MB_ERR_INVALID_CHARS bytes that are not UTF-8 become U+FFFD.
  std::wstring wide;
  if (!text.empty()) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0);
    wide.resize(static_cast<std::size_t>(std::max(length, 0)));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
  }
  std::size_t at = 0;
  while (at < wide.size()) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 8192));
    DWORD written = 0;
    if (WriteConsoleW(console, wide.data() + at, piece, &written, nullptr) == 0 ||
        written == 0) {
      *error = Os_ErrnoOf(GetLastError());
      return false;
    }
    at += written;
  }
  return true;
}

}  // namespace

int Os_OpenForReading(const std::string &path) {
  std::wstring wide;
  if (!Os_Wide(path, &wide)) {
    errno = EINVAL;
    return -1;
  }
  const int fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0 && errno == EACCES) {
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      errno = EISDIR;
    }
  }
  return fd;
}

long Os_Read(int fd, char *buffer, std::size_t size, int *error) {
  const int got = _read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(size, 1U << 30)));
  if (got < 0) *error = errno;
  return got;
}

void Os_StartWriteback(int, std::uint64_t, std::uint64_t) {}

long Os_Write(int fd, const char *data, std::size_t size, int *error) {
  const HANDLE handle = HandleOf(fd);
  if (IsConsole(handle)) {
    return WriteConsole(handle, fd, data, size, error) ? static_cast<long>(size) : -1;
  }
  const int written =
      _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1U << 30)));
  if (written < 0) {
    *error = errno;
    return -1;
  }
  if (written == 0) {
    *error = EIO;
    return -1;
  }
  return written;
}

int Os_Close(int fd) { return _close(fd) == 0 ? 0 : errno; }

OsFileStatus Os_StatusOfPath(const std::string &path, bool followLinks, int *error) {
  std::wstring wide;
  if (!Os_Wide(path, &wide)) {
    if (error != nullptr) *error = EINVAL;
    return {};
  }
  // Attributes only, shared with every other opener; the flag lets a
  // directory be opened too.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const HANDLE handle =
      CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (error != nullptr) *error = Os_ErrnoOf(GetLastError());
    return {};
  }
  const OsFileStatus status = StatusOfHandle(handle, !followLinks);
  CloseHandle(handle);
  return status;
}

OsFileStatus Os_StatusOfDescriptor(int fd) {
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return {};
  return StatusOfHandle(handle, false);
}

bool Os_IsTerminal(int fd) { return IsConsole(HandleOf(fd)); }

std::string Os_PatternProblem(const std::string &pattern) {
  const UINT codePage = GetACP();
  if (codePage == CP_UTF8) return "";
  for (char c : pattern) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return "it holds characters beyond ASCII, which the library's file search cannot take "
             "here: this Windows gives kivdict the ANSI code page " + std::to_string(codePage) +
             ", not UTF-8 (Windows 10 version 1903 and later do)";
    }
  }
  return "";
}

std::string Os_ErrorText(int error) { return std::strerror(error); }

std::vector<std::string> Os_Arguments(int argc, char **argv) {
  int count = 0;
  wchar_t **words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) arguments.push_back(Os_Narrow(words[i]));
  LocalFree(words);
  return arguments;
}

void Os_PrepareStandardStreams() {
  for (int fd = 0; fd < 3; ++fd) _setmode(fd, _O_BINARY);
  // The C++ runtime would hand standard error's bytes to the console as
  // text of its code page; through an FdOutput they reach it as UTF-16. The
  // buffer is never destroyed: std::cerr may be used until the very end.
  if (IsConsole(HandleOf(2))) {
    std::cerr.flush();
    std::cerr.rdbuf(new FdOutput(2));
  }
}

// Windows reserves a thread's stack and commits it as it grows.
void Os_PrepareThreads() {}

}  // namespace kivdict::tool
