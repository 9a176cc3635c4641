// Patterns as the tool takes them: the form the loader expects, and the
// signs that the shell expanded one before kivdict saw it.
#pragma once

#include <string>
#include <vector>

namespace kivdict::tool {

// Empty when pattern has the form the loader expects: a directory part (up
// to and including the last "/", or none for the current directory) without
// wildcards, then a file mask such as "*.kdd", 259 bytes at most; otherwise
// why it has not.
std::string Pattern_Problem(const std::string &pattern);

// When the arguments look like a pattern that the shell expanded (a PATTERN
// without wildcards that names an existing file, beside arguments that name
// files of the same kind), a hint to quote it, naming the pattern meant;
// else empty. others are the arguments that stand where the shell put the
// other files.
std::string ShellExpansion_Hint(const std::string &pattern, const std::vector<std::string> &others);
// The pattern that a shell would have expanded to files like path:
// "dir/*.kdd" for "dir/a.kdd".
std::string Pattern_ForFilesLike(const std::string &path);

}  // namespace kivdict::tool
