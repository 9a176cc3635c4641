// What the tool asks of the operating system, in one small layer:
// os_posix.cpp on Linux, os_windows.cpp on Windows. Paths are UTF-8
// everywhere; on Windows they reach the system through its wide-character
// calls, so that any name works whatever the ANSI code page. Descriptors are
// the C library's (on Windows the runtime's, in binary mode, so that bytes
// pass unchanged). Failures come back as errno values, which Os_ErrorText
// names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/file_output.h"

namespace kivdict::tool {

enum class OsFileKind { kMissing, kRegular, kDirectory, kFifo, kSocket, kDevice, kLink, kOther };

struct OsFileStatus {
  OsFileKind kind = OsFileKind::kMissing;
  std::int64_t size = 0;  // of a regular file
  FileIdentity identity;  // exists for a file that could be looked at
};

// Opens path for reading: a descriptor, or -1 with errno set (EISDIR for a
// directory).
int Os_OpenForReading(const std::string &path);
// Reads up to size bytes (EINTR retried): the count read, 0 at the end, -1
// with *error set to the errno of a failed read.
long Os_Read(int fd, char *buffer, std::size_t size, int *error);
// Writes up to size bytes: the count written (at least 1), or -1 with
// *error set. On Windows a console is written in UTF-16, so that every
// character shows whatever the console's code page; the bytes of a
// character that a write cuts are kept for the next one.
long Os_Write(int fd, const char *data, std::size_t size, int *error);
// 0, or the errno of a failed close.
int Os_Close(int fd);
// Asks the system to start writing size bytes of fd from offset on to its
// disk, without waiting for them, so that a later sync has less left to
// wait for; a hint, which may do nothing (it does nothing on Windows).
void Os_StartWriteback(int fd, std::uint64_t offset, std::uint64_t size);

// What stands at path, following symbolic links unless followLinks is
// false (then a link is kLink). kMissing with *error set to the errno when
// it cannot be looked at (ENOENT when nothing is there).
OsFileStatus Os_StatusOfPath(const std::string &path, bool followLinks, int *error = nullptr);
OsFileStatus Os_StatusOfDescriptor(int fd);
// True when fd is a terminal (on Windows a console, not the NUL device).
bool Os_IsTerminal(int fd);

// Empty when the library, whose calls take names in the ANSI code page, can
// take pattern as the tool has it (UTF-8); else why not. Only a Windows
// whose ANSI code page is not UTF-8 for the tool (one older than Windows 10
// version 1903, which ignores the manifest) refuses a pattern beyond ASCII.
std::string Os_PatternProblem(const std::string &pattern);

// The system's text for an errno value.
std::string Os_ErrorText(int error);

// The command line as UTF-8 words: on Windows from the wide command line
// (argv holds the ANSI code page's version of it), elsewhere argv itself.
std::vector<std::string> Os_Arguments(int argc, char **argv);
// Standard input, output and error as byte streams: binary mode on Windows,
// so that "\n" stays "\n" in pipes and files as on Linux, and standard
// error written as Os_Write writes a console. Call once, at the start.
void Os_PrepareStandardStreams();
// The threads the tool starts beside its main one (pack's record worker,
// check's and dump's reading worker) get a stack of 256 KiB rather than the
// system's default (8 MiB with glibc), which counts in full against a
// limit on the address space: their work keeps nothing large on the stack.
// Call once, before the first thread starts.
void Os_PrepareThreads();

}  // namespace kivdict::tool
