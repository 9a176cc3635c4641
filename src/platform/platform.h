// What the library needs of the operating system: enumerating the entries
// of one directory whose names match a wildcard mask, opening and reading a
// file, and pages of memory straight from the system. On Windows
// enumeration is FindFirstFileA/FindNextFileA/FindClose; on other systems a
// small layer over opendir/readdir and fnmatch. CMake builds the
// *_windows.cpp or the *_posix.cpp files of this folder. The layer is the
// bottom of the library: it uses no other part of it, and allocates nothing
// from the heap.
//
// A pattern is a directory part followed by a mask. The directory part is
// everything up to and including the last path separator; without one it is
// empty and means the current directory. Separators are '\\', '/' and, for a
// drive-relative pattern such as "C:*.kdd", ':' on Windows; '/' alone
// elsewhere, where '\\' is an ordinary character of a name. Wildcards in the
// directory part are not expanded.
//
// Masks match as on Windows: '*' matches any run of characters (also none),
// '?' exactly one character, and every other character itself ('[', ']' and
// '\\' included). A name starting with '.' has no special standing, so "*.kdd"
// matches ".x.kdd" too, and "*" matches "." and "..", which are reported as
// directories. On Windows the match ignores case and follows the system's own
// rules (short names included); elsewhere it is case-sensitive, '?' is one
// character of the C library's current locale (one byte in the default "C"
// locale), and "*.*" matches only names that hold a dot.
//
// The directory flag is that of the entry itself, or on POSIX of what a
// symbolic link points to (a link to a directory is a directory; a dangling
// link is not).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/load_failure.h"

namespace kivdict {

// Room for a full path, its terminating zero included (the Windows MAX_PATH).
inline constexpr std::size_t kPlatformPathCapacity = 260;

// Called once per matching entry with its name (without directory, a
// NUL-terminated text valid only during the call) and whether it is a
// directory. Returns false to stop the enumeration.
using FindVisitor = bool (*)(void *context, const char *name, bool isDirectory);

// Enumerates the entries that match pattern, in no particular order. false
// when nothing matches or the enumeration cannot start (missing directory,
// wildcard in the directory part, a pattern of kPlatformPathCapacity bytes or
// more); true after visiting at least one
// entry, also when the visitor stopped the enumeration.
// REQUIRES: pattern is a NUL-terminated text.
bool Platform_FindFiles(const char *pattern, FindVisitor visit, void *context);

// The length of pattern's directory part as defined above, its last
// separator included; 0 when it has none. A found name appended to the
// directory part gives the entry's path.
std::size_t Platform_DirectoryPartLength(const char *pattern);
// Whether c separates the parts of a path on this platform.
bool Platform_IsSeparator(char c);

struct PlatformOpenResult {
  std::FILE *stream = nullptr;  // open in binary mode, or null on failure
  // The file's size in bytes when the stream is open, UINT64_MAX when unknown.
  std::uint64_t size = UINT64_MAX;
  // Why the stream is null: kOpen (the system refused; systemError holds its
  // errno value) or kNotRegular (a directory, FIFO, device or socket).
  DictLoadFailure failure = DictLoadFailure::kNone;
  int systemError = 0;
};

// Opens path for reading in binary mode. Only a regular file is opened: a
// FIFO or a terminal that matches a pattern would block a load for good (a
// FIFO already while opening), so where such files exist the file is opened
// without blocking first and refused unless it is a regular file.
PlatformOpenResult Platform_OpenRegularFile(const char *path);

// Reads up to size bytes of stream into buffer and returns how many it
// read; fewer than size only at the end of the file or on a read error.
// *error is then the errno value of the read error, and 0 at the end of the
// file or after a whole read, so that a reader can tell a file that ends
// early from one that could not be read.
std::size_t Platform_ReadFile(std::FILE *stream, void *buffer, std::size_t size, int *error);

// Test seam. Platform_FailReadsAfter(bytes, error) makes Platform_ReadFile
// deliver at most bytes more bytes, from whatever streams, and then fail
// with error (an errno value), every read from then on, as a failing disk
// does. An error of 0 turns it off.
void Platform_FailReadsAfter(std::uint64_t bytes, int error);

// The page sizes that Platform_MapPages works in: pages, and on x86 Linux
// the huge pages of the kernel's transparent huge pages (elsewhere only a
// rounding unit).
inline constexpr std::size_t kPlatformPageSize = 4096;
inline constexpr std::size_t kPlatformHugePageSize = std::size_t{2} << 20;

// size bytes of zero-filled memory in a mapping of its own, which
// Platform_UnmapPages gives back to the system at once. With huge, the
// mapping starts on a huge-page boundary and is advised for huge pages where
// the system offers them. Pages are resident only once touched. Null when
// the system refuses. REQUIRES: size is a multiple of kPlatformPageSize
// (of kPlatformHugePageSize with huge).
void *Platform_MapPages(std::size_t size, bool huge);
// REQUIRES: pages came from Platform_MapPages(size, ...), or is null.
void Platform_UnmapPages(void *pages, std::size_t size);
// Gives the memory behind size bytes of a mapping back to the system while
// the mapping stays: true when the pages read as zero again and are resident
// only once touched again. False when the system refused; the caller then
// must not use the pages again (they may be neither kept nor accessible).
// REQUIRES: pages lie in one mapping of Platform_MapPages, start on a page
// boundary, and size is a multiple of kPlatformPageSize.
bool Platform_DiscardPages(void *pages, std::size_t size);

}  // namespace kivdict
