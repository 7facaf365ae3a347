// The input names of a batch as the user means them. Windows leaves wildcards to the program, so
// apply-filter expands them as Windows tools do, and @FILE reads a long batch from a list file.
#ifndef APPLY_FILTER_INPUTFILES_H
#define APPLY_FILTER_INPUTFILES_H

#include <string>
#include <vector>

// Each typed input, in order:
//  - @FILE: the names in FILE (UTF-8, one a line, an optional byte-order mark, blank lines
//    skipped, relative names taken from the current folder, as on the command line), each of
//    them expanded as below;
//  - a name whose last part holds * or ?: the files (not folders) of that folder whose names
//    match, sorted by name, each as the folder part as typed followed by the file name;
//    throws ToolError when none matches;
//  - any other name, as it is.
// The last literal names (those after "--") are file names even when they start with '@'.
std::vector<std::string> expandInputs(const std::vector<std::string>& typed, size_t literal = 0);

// The wildcard match of Windows file names: * any run, ? one character, case ignored.
bool matchesWildcard(const std::wstring& pattern, const std::wstring& name);

#endif
