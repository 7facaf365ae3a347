// The mark is parsed strictly (fixed digit counts, nothing else around it but a known kind), so
// a user's file that only looks alike ("photo.png.apply-filter-notes", an older tool's
// "photo.png.batch-1234") is never taken for one.
#include "Leftovers.h"

#include <windows.h>

#include <cstdio>
#include <cwctype>
#include <optional>
#include <string_view>

#include "support/WideText.h"
#include "support/Win32Handles.h"

namespace leftovers {
namespace {

constexpr std::wstring_view markStart = L"apply-filter-";

unsigned long long startTimeOf(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// FNV-1a of the machine's GUID: short, and the same every run.
unsigned long machineHash() {
  static const unsigned long hash = [] {
    wchar_t guid[128] = {};
    DWORD size = sizeof guid;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                     RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, guid, &size) != ERROR_SUCCESS)
      return 0ul;
    unsigned long value = 2166136261ul;
    for (const wchar_t* c = guid; *c != 0; ++c)
      value = ((value ^ static_cast<unsigned long>(*c)) * 16777619ul) & 0xFFFFFFFFul;
    return value;
  }();
  return hash;
}

// Exactly `digits` hexadecimal digits (lower case, as written) at text[at], or none.
std::optional<unsigned long long> hexAt(std::wstring_view text, size_t at, size_t digits) {
  if (text.size() < at + digits) return std::nullopt;
  unsigned long long value = 0;
  for (size_t i = at; i < at + digits; ++i) {
    const wchar_t c = text[i];
    if (c >= L'0' && c <= L'9')
      value = value * 16 + static_cast<unsigned>(c - L'0');
    else if (c >= L'a' && c <= L'f')
      value = value * 16 + static_cast<unsigned>(c - L'a' + 10);
    else
      return std::nullopt;
  }
  return value;
}

bool isKind(std::wstring_view rest) {
  for (std::wstring_view kind : {L".staged", L".partial", L".state", L".catalog"})
    if (rest == kind) return true;
  // The library writes the catalog to "<name>.new<process id>" first.
  constexpr std::wstring_view catalogNew = L".catalog.new";
  if (rest.size() <= catalogNew.size() || rest.substr(0, catalogNew.size()) != catalogNew) return false;
  for (wchar_t c : rest.substr(catalogNew.size()))
    if (!std::iswdigit(c)) return false;
  return true;
}

}  // namespace

const std::string& ownMark() {
  static const std::string mark = [] {
    char text[80];
    std::snprintf(text, sizeof text, "apply-filter-%08lx-%lu-%016llx", machineHash(),
                  static_cast<unsigned long>(GetCurrentProcessId()), startTimeOf(GetCurrentProcess()));
    return std::string(text);
  }();
  return mark;
}

namespace {

// Whose a file name is: the last mark in it, at the start or after a dot, followed by exactly
// one of the kinds the tool writes (".staged", ".partial", ".state", ".catalog"; the catalog's
// own partial write adds ".new<digits>"); nothing for every other name.
struct Writer {
  unsigned long machine = 0;
  unsigned long processId = 0;
  unsigned long long started = 0;
};

std::optional<Writer> writerOf(std::wstring_view name) {
  const size_t at = name.rfind(markStart);
  if (at == std::wstring_view::npos || (at > 0 && name[at - 1] != L'.')) return std::nullopt;
  size_t next = at + markStart.size();
  const auto machine = hexAt(name, next, 8);
  next += 8;
  if (!machine || next >= name.size() || name[next] != L'-') return std::nullopt;
  const size_t idStart = ++next;
  unsigned long long id = 0;
  while (next < name.size() && next - idStart < 10 && std::iswdigit(name[next]))
    id = id * 10 + static_cast<unsigned>(name[next++] - L'0');
  if (next == idStart || id > 0xFFFFFFFFull || next >= name.size() || name[next] != L'-') return std::nullopt;
  const auto started = hexAt(name, ++next, 16);
  if (!started || !isKind(name.substr(next + 16))) return std::nullopt;
  return Writer{static_cast<unsigned long>(*machine), static_cast<unsigned long>(id), *started};
}

// Whether that writer has ended. Never for another machine's mark (a shared folder, another Wine
// prefix: their processes are not to be seen from here), nor for a process this one may not
// open (alive, someone else's).
bool hasEnded(const Writer& writer) {
  if (writer.machine != machineHash()) return false;
  if (writer.processId == GetCurrentProcessId()) return writer.started != startTimeOf(GetCurrentProcess());
  const support::win32::KernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, writer.processId));
  // No such process: ended. Any other refusal: a process that exists and is not ours to ask.
  if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process.get(), &code) && code == STILL_ACTIVE;
  // Another process under a reused id started at another time.
  const bool same = startTimeOf(process.get()) == writer.started;
  return !running || !same;
}

}  // namespace

void removeFrom(const std::string& folder) {
  std::wstring base = support::toWide(folder);
  if (base.empty()) return;
  if (base.back() != L'\\' && base.back() != L'/') base += L'\\';
  WIN32_FIND_DATAW found;
  const support::win32::FindHandle search(FindFirstFileExW((base + L"*apply-filter-*").c_str(), FindExInfoBasic, &found,
                                                           FindExSearchNameMatch, nullptr, 0));
  if (!search) return;
  do {
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    const std::wstring_view name = found.cFileName;
    if (name.find_first_of(L"\\/:") != std::wstring_view::npos) continue;
    const std::optional<Writer> writer = writerOf(name);
    if (writer && hasEnded(*writer)) DeleteFileW((base + found.cFileName).c_str());
  } while (FindNextFileW(search.get(), &found));
}

}  // namespace leftovers
