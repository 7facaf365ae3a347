// Paths and whole-file reads and writes for apply-filter, with errors that name the file and
// say why; outputs are replaced through a temporary file and a rename.
#include "FileSystem.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "ToolError.h"
#include "Leftovers.h"
#include "support/SystemMessage.h"
#include "support/WideText.h"
#include "support/Win32Handles.h"

namespace files {
namespace {

// Must be called right after the failing call, since the next system call on this thread may
// overwrite the code.
std::string lastErrorText() { return errorText(GetLastError()); }

// A colon ends the folder part too, so the name in "C:photo.png" starts at index 2. A path with no
// separator is all name.
size_t nameStart(const std::string& path) {
  const size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

std::string errorText(unsigned long code) {
  switch (code) {
    // The common cases in short words; the system's own text for the rest.
    case ERROR_FILE_NOT_FOUND: return "file not found";
    case ERROR_PATH_NOT_FOUND: return "folder not found";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_SHARING_VIOLATION: return "file in use by another program";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "disk full";
    default: break;
  }
  // The system may have no text for a code; the number is then shown, so the message is never
  // blank.
  const std::string message = support::systemMessage(code);
  return message.empty() ? "Windows error " + std::to_string(code) : message;
}

namespace {

// Wine's own conversions, found at run time: on Windows they do not exist.
using DosNameOfUnix = wchar_t*(__cdecl*)(const char*);
using UnixNameOfDos = char*(__cdecl*)(const wchar_t*);

// Null on Windows, which is how the callers tell that they are not under Wine.
FARPROC wineExport(const char* name) {
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  return kernel == nullptr ? nullptr : GetProcAddress(kernel, name);
}

// True for "C:photo.png" as well as "C:\photo.png". The cast matters because a byte of a UTF-8
// letter can be negative as a char, which isalpha must not be given.
bool hasDrive(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

// The Unix name of an absolute Windows path, or "" where Wine has none.
std::string unixName(const std::string& windows) {
  const auto convert = reinterpret_cast<UnixNameOfDos>(reinterpret_cast<void*>(wineExport("wine_get_unix_file_name")));
  if (convert == nullptr) return "";
  char* name = convert(support::toWide(windows).c_str());
  if (name == nullptr) return "";
  std::string result(name);
  // Wine allocates the name on the process heap and leaves the freeing to the caller, so it is
  // copied into a string first.
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

std::string dosName(const std::string& unix) {
  const auto convert = reinterpret_cast<DosNameOfUnix>(reinterpret_cast<void*>(wineExport("wine_get_dos_file_name")));
  if (convert == nullptr) return "";
  wchar_t* name = convert(unix.c_str());
  if (name == nullptr) return "";
  std::string result = support::toUtf8(name);
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

// A Linux name of a folder entry that Windows cannot spell (a backslash in it) is reached through
// the short name Wine gives it; such a name that does not exist yet cannot be made at all.
std::string entryOfFolder(const std::string& folder, const std::string& entry, const std::string& typed) {
  // The standard info level is needed here: the basic one leaves cAlternateFileName empty, and no
  // entry would ever match.
  WIN32_FIND_DATAW found;
  const support::win32::FindHandle listing(FindFirstFileExW(
      support::toWide(joinPath(folder, "*")).c_str(), FindExInfoStandard, &found, FindExSearchNameMatch, nullptr, 0));
  if (listing) {
    do {
      if (support::toUtf8(found.cFileName) == entry && found.cAlternateFileName[0] != L'\0')
        return joinPath(folder, support::toUtf8(found.cAlternateFileName));
    } while (FindNextFileW(listing.get(), &found));
  }
  throw ToolError(typed, "a name with a backslash can be read only when it exists: Windows programs cannot make one");
}

// The Windows path of a Linux path (relative ones from the current folder, "~" the home folder).
std::string fromLinuxPath(const std::string& typed) {
  std::string path = typed;
  const char* home = std::getenv("HOME");
  // Only the user's own "~" is expanded: with HOME as /home/u, "~/a.png" becomes "/home/u/a.png",
  // while "~other/a.png" stays a relative name.
  if (home != nullptr && (path == "~" || path.compare(0, 2, "~/") == 0)) path = home + path.substr(1);
  if (path.empty() || path[0] != '/') {
    wchar_t current[MAX_PATH + 1];
    // With a buffer that is too small the call returns the size it needs, not a length, hence the
    // test against MAX_PATH before the buffer is used.
    const DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, current);
    const std::string folder =
        length == 0 || length > MAX_PATH ? "" : unixName(support::toUtf8(std::wstring(current, length)));
    if (folder.empty()) throw ToolError(typed, "the current folder has no Linux name");
    path = folder + (folder.back() == '/' ? "" : "/") + path;
  }
  // The longest start without a backslash converts as a whole; the rest one name at a time.
  const size_t backslash = path.find('\\');
  // For "/home/u/a\b/c.png" the backslash is at 9 and the slash before it at 7, so "/home/u"
  // converts whole and the loop adds "a\b" by its short name, then "c.png". The path starts with a
  // slash by now, so rfind finds one; a cut of 0 means the root. Without a backslash the cut is
  // the full length and the loop does not run.
  const size_t cut = backslash == std::string::npos ? path.size() : path.rfind('/', backslash);
  std::string windows = dosName(cut == 0 ? "/" : path.substr(0, cut));
  if (windows.empty()) throw ToolError(typed, "not a usable path");
  size_t at = cut;
  while (at < path.size()) {
    const size_t next = std::min(path.find('/', at + 1), path.size());
    // Empty between doubled slashes and after a final one; such entries are skipped.
    const std::string entry = path.substr(at + 1, next - at - 1);
    if (entry.find('\\') != std::string::npos)
      windows = entryOfFolder(windows, entry, typed);
    else if (!entry.empty())
      windows = joinPath(windows, entry);
    at = next;
  }
  // The loop drops a final slash, which is put back here because it marks the path as a folder.
  if (path.back() == '/' && windows.back() != '\\') windows += '\\';
  return windows;
}

}  // namespace

// The variable holds a Linux path. Without it, or without Wine's conversion, nothing happens, and
// a failed delete is ignored.
void removeStartedMark() {
  const char* mark = std::getenv("FILTERHOST_STARTED_MARK");
  if (mark == nullptr || *mark == '\0') return;
  const std::string windows = dosName(mark);
  if (!windows.empty()) DeleteFileW(support::toWide(windows).c_str());
}

// Decided at the first call and kept for the life of the process, so a later change of the
// environment has no effect. Both the variable and Wine's export are required.
bool linuxPaths() {
  static const bool set = [] {
    const char* value = std::getenv("FILTERHOST_LINUX_PATHS");
    return value != nullptr && *value != '\0' && wineExport("wine_get_dos_file_name") != nullptr;
  }();
  return set;
}

// Falls back to the Windows path when there is no drive letter or Wine knows no Linux name for it,
// so there is always something to print.
std::string shownPath(const std::string& windowsPath) {
  if (!linuxPaths() || !hasDrive(windowsPath)) return windowsPath;
  const std::string unix = unixName(windowsPath);
  return unix.empty() ? windowsPath : unix;
}

// A path with a drive letter is taken as a Windows path even when Linux paths are on. Errors name
// the path as typed, not its converted form.
std::string absolutePath(const std::string& typed) {
  const std::string path = linuxPaths() && !hasDrive(typed) ? fromLinuxPath(typed) : typed;
  std::string windows = path;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  const std::wstring wide = support::toWide(windows);
  // The first call returns the size with the terminating null, the second the length without it:
  // "C:\a.png" gives 9, then 8. A length that is not below the size therefore means the path did
  // not fit.
  const DWORD needed = wide.empty() ? 0 : GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) throw ToolError(typed, "not a usable path");
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) throw ToolError(typed, "not a usable path");
  full.resize(length);
  return support::toUtf8(full);
}

bool isFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(support::toWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Not the opposite of isFolder: both are false for a path that is missing or whose attributes
// cannot be read.
bool isFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(support::toWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void createFolders(const std::string& path) {
  if (isFolder(path)) return;
  const size_t slash = path.find_last_of('\\');
  // Parents are made first, and the recursion stops below the drive: "C:\a\b" calls itself for
  // "C:\a", whose slash follows the colon.
  if (slash != std::string::npos && slash > 0 && path[slash - 1] != ':') createFolders(path.substr(0, slash));
  // An existing folder is no error: for "C:\a\" the recursion has just made "C:\a", and another
  // process may make the same folder meanwhile.
  if (!CreateDirectoryW(support::toWide(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    throw ToolError(path, "cannot create folder: " + lastErrorText());
}

// Only the last dot counts, so "a.tar.gz" gives "a.tar". A name that starts with its only dot,
// such as ".hidden", is all stem and has no extension.
std::string stem(const std::string& path) {
  const std::string name = path.substr(nameStart(path));
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Lower case and without the dot. The length stays that of the typed extension, which
// outputExtension() relies on to cut the original spelling from the input.
std::string extension(const std::string& path) {
  const std::string name = path.substr(nameStart(path));
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return "";
  std::string result = name.substr(dot + 1);
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

// The folder must not be empty: the result would then start with a backslash and point to the root
// of the current drive.
std::string joinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder + name;
  return folder + "\\" + name;
}

std::vector<uint8_t> readWholeFile(const std::string& path) {
  // Tested first because opening a folder this way fails with "access denied", which would
  // mislead.
  if (isFolder(path)) throw ToolError(path, "is a folder, not a file");
  const support::win32::FileHandle file(CreateFileW(support::toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) throw ToolError(path, "cannot open: " + lastErrorText());
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) throw ToolError(path, "cannot read: " + lastErrorText());
  // Nothing this tool reads (images, saved states) comes near 1 GiB.
  if (size.QuadPart > (1LL << 30)) throw ToolError(path, "file too large (over 1 GiB)");
  std::vector<uint8_t> bytes(static_cast<size_t>(size.QuadPart));
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD read = 0;
    // ReadFile counts in 32 bits, so the file is read in pieces of at most 16 MiB: 40 MiB takes
    // 16, 16 and 8.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 24));
    if (!ReadFile(file.get(), bytes.data() + done, chunk, &read, nullptr))
      throw ToolError(path, "cannot read: " + lastErrorText());
    // The file became shorter after its size was taken; the buffer is cut to what was read.
    if (read == 0) break;
    done += read;
  }
  bytes.resize(done);
  return bytes;
}

// The temporary file lies beside the target, hence on the same volume, so the last step is a
// rename and not a copy. Until then the old file stays untouched, and each failure after the
// temporary file is made deletes it.
void replaceFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Named with this process's mark, so that what a killed run leaves is recognised (Leftovers.h).
  const std::string temporary = path + "." + leftovers::ownMark() + ".partial";
  {
    support::win32::FileHandle file(CreateFileW(support::toWide(temporary).c_str(), GENERIC_WRITE, 0, nullptr,
                                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw ToolError(path, "cannot write: " + lastErrorText());
    size_t done = 0;
    bool written = true;
    DWORD failure = 0;
    while (done < bytes.size()) {
      DWORD wrote = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 24));
      // A write of nothing counts as a failure, or the loop would never end.
      if (!WriteFile(file.get(), bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) {
        written = false;
        failure = GetLastError();
        break;
      }
      done += wrote;
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (written && !FlushFileBuffers(file.get())) {
      written = false;
      failure = GetLastError();
    }
    // Closed here, where a failure to close still counts as a failed write.
    if (!CloseHandle(file.release()) && written) {
      written = false;
      failure = GetLastError();
    }
    // The handle is closed by now, as it has to be: the file was opened without sharing and could
    // not be deleted before.
    if (!written) {
      DeleteFileW(support::toWide(temporary).c_str());
      throw ToolError(path, "cannot write: " + errorText(failure));
    }
  }
  if (!MoveFileExW(support::toWide(temporary).c_str(), support::toWide(path).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // Kept before the delete, which may overwrite the code.
    const DWORD failure = GetLastError();
    DeleteFileW(support::toWide(temporary).c_str());
    throw ToolError(path, "cannot replace: " + errorText(failure));
  }
}

}  // namespace files
