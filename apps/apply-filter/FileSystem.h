// The files apply-filter touches, through the Windows API: paths made absolute (relative,
// Windows and forward-slash paths all work), whole-file reads, and replacing writes.
#ifndef APPLY_FILTER_FILESYSTEM_H
#define APPLY_FILTER_FILESYSTEM_H

#include <cstdint>
#include <string>
#include <vector>

namespace files {

// An absolute Windows path: forward slashes become backslashes, relative paths are taken from
// the current folder. Throws ToolError when the path cannot be resolved.
// Under Wine with FILTERHOST_LINUX_PATHS set (the Linux launcher sets it), a path without a drive
// letter is a Linux path ("~/" the home folder), converted by Wine's own rules, so that every
// Linux name, a backslash in it too, reaches the same file.
std::string absolutePath(const std::string& path);
// Under the Linux launcher: removes the file that FILTERHOST_STARTED_MARK names (a Linux path),
// which tells the launcher that this program reached its start. Wine now and then ends a program
// before that, with exit code 1 and no output; the launcher then starts it again.
void removeStartedMark();
// Whether typed paths are Linux paths (above).
bool linuxPaths();
// An absolute Windows path as the user should see it: its Linux name when typed paths are Linux
// paths, else unchanged.
std::string shownPath(const std::string& windowsPath);

bool isFolder(const std::string& path);
bool isFile(const std::string& path);
// Makes the folder and any missing parents; throws ToolError on failure.
void createFolders(const std::string& path);

// The file name without folder and extension ("C:\a\photo.jpg" -> "photo").
std::string stem(const std::string& path);
// The extension in lower case without the dot ("x.PNG" -> "png"), empty when there is none.
std::string extension(const std::string& path);
std::string joinPath(const std::string& folder, const std::string& name);

// The whole file; throws ToolError naming the file ("file not found", "access denied", ...).
std::vector<uint8_t> readWholeFile(const std::string& path);

// Writes bytes to a temporary name beside path and then renames it over path, so readers see
// either the old file or the complete new one, never a part. Throws ToolError on failure and
// leaves no temporary file behind.
void replaceFile(const std::string& path, const std::vector<uint8_t>& bytes);

// The system's text for a Windows error code ("The system cannot find the file specified").
std::string errorText(unsigned long code);

}  // namespace files

#endif
