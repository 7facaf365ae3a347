// Wildcards through the folder listing of the wide Windows calls, and list files read whole.
#include "InputFiles.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "FileSystem.h"
#include "ToolError.h"
#include "support/WideText.h"
#include "support/Win32Handles.h"

namespace {

// Turns the typed inputs into the final list of names. Each one goes through expandListFile or
// expandName, and both append to one shared vector, so the typed order is kept. Lines of a list
// file also go through expandName: wildcards work there, but a line starting with @ is a plain
// name. A wildcard or list file that yields nothing throws.
size_t nameStart(const std::string& path) {
  const size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? 0 : slash + 1;
}

bool hasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// Ordinal order with case ignored, so the result does not depend on the user's locale.
bool lessByName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_LESS_THAN;
}

void expandWildcard(const std::string& typed, std::vector<std::string>& inputs) {
  const size_t start = nameStart(typed);
  const std::string folderPart = typed.substr(0, start);
  const std::wstring pattern = support::toWide(typed.substr(start));
  std::string search = typed;
  std::replace(search.begin(), search.end(), '/', '\\');
  WIN32_FIND_DATAW found;
  std::vector<std::wstring> names;
  const support::win32::FindHandle listing(
      FindFirstFileExW(support::toWide(search).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
  if (listing) {
    do {
      // The system also matches short 8.3 aliases ("*.htm" finding "page.html"); only the
      // names the user sees count.
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && matchesWildcard(pattern, found.cFileName))
        names.emplace_back(found.cFileName);
    } while (FindNextFileW(listing.get(), &found));
  }
  // Also reached when the listing could not be opened, as for a folder that does not exist.
  if (names.empty()) throw ToolError(typed, "no file matches");
  std::sort(names.begin(), names.end(), lessByName);
  for (const std::wstring& name : names) inputs.push_back(folderPart + support::toUtf8(name));
}

void expandName(const std::string& name, std::vector<std::string>& inputs) {
  if (hasWildcard(name.substr(nameStart(name))))
    expandWildcard(name, inputs);
  else
    inputs.push_back(name);
}

void expandListFile(const std::string& typed, std::vector<std::string>& inputs) {
  const std::string path = typed.substr(1);
  if (path.empty()) throw ToolError(typed, "@ needs the name of a list file");
  const std::vector<uint8_t> bytes = files::readWholeFile(files::absolutePath(path));
  std::string text(bytes.begin(), bytes.end());
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  // The vector may already hold earlier inputs, so only growth shows that this file named
  // something.
  const size_t before = inputs.size();
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    // Trimming \r here lets files with Windows line ends work; spaces inside a name stay.
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
    expandName(line, inputs);
  }
  if (inputs.size() == before) throw ToolError(path, "the list file names no input");
}

}  // namespace

bool matchesWildcard(const std::wstring& pattern, const std::wstring& name) {
  // The usual greedy match with one backtrack point: linear enough for file names.
  size_t p = 0, n = 0, star = std::wstring::npos, resume = 0;
  // On a mismatch the last * takes one more character and matching resumes after it. "*ab" on
  // "aab": the * first takes nothing, b fails against the second a, the * then takes one a, and
  // "ab" matches.
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == L'?' || std::towlower(pattern[p]) == std::towlower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      resume = n;
    } else if (star != std::wstring::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

std::vector<std::string> expandInputs(const std::vector<std::string>& typed, size_t literal) {
  std::vector<std::string> inputs;
  for (size_t i = 0; i < typed.size(); ++i) {
    const std::string& name = typed[i];
    // With 5 names and literal 2, indexes 3 and 4 skip the @ reading; their wildcards are still
    // expanded.
    if (!name.empty() && name[0] == '@' && i + literal < typed.size())
      expandListFile(name, inputs);
    else
      expandName(name, inputs);
  }
  return inputs;
}
