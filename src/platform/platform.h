// File enumeration: the entries of a directory that match a wildcard
// pattern. On Windows this is FindFirstFileA/FindNextFileA/FindClose; on
// other systems a small layer over opendir/readdir and fnmatch.
#pragma once

namespace kivdict {

// Called once per matching entry with its name (without directory) and
// whether it is a directory. Returns false to stop the enumeration.
using FindVisitor = bool (*)(void *context, const char *name, bool isDirectory);

// Enumerates the entries that match pattern. false when nothing matches (or
// the enumeration cannot start), true after visiting at least one entry.
bool Platform_FindFiles(const char *pattern, FindVisitor visit, void *context);

}  // namespace kivdict
