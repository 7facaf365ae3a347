// The folder scan: lists "*.8bf" in a folder and reads each listed file as data (never loaded)
// into the catalog, or notes why it offers no filter. Only this file and its helpers
// talk to the platform; the bytes go to the pure readers.
#include "catalog/ModuleScanner.h"

#include <utility>

#include "catalog/CacheFile.h"
#include "catalog/ModuleFile.h"
#include "catalog/portable/ModuleReader.h"
#include "catalog/PluginText.h"
#include "support/FullPath.h"
#include "support/WideText.h"
#include "support/Win32Handles.h"

namespace catalog {
namespace {

// Nested folders deeper than this are left out of a recursive scan.
constexpr int deepestFolder = 32;

uint64_t ticks(FILETIME time) { return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime; }

bool isDotEntry(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

bool startsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

// Whether folder is there and can be listed: what FindFirstFileW alone does not tell apart from
// a folder without modules.
FolderOutcome judgeFolder(const std::wstring& folder, const std::wstring& pattern) {
  FolderOutcome outcome;
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    const bool absent = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
                        error == ERROR_BAD_NETPATH || error == ERROR_INVALID_DRIVE || error == ERROR_BAD_PATHNAME;
    outcome.kind = absent ? FolderOutcome::Kind::missing : FolderOutcome::Kind::unreadable;
    outcome.systemError = error;
    return outcome;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    outcome.kind = FolderOutcome::Kind::notAFolder;
    return outcome;
  }
  WIN32_FIND_DATAW found;
  const support::win32::FindHandle listing(FindFirstFileW(pattern.c_str(), &found));
  const DWORD error = listing ? ERROR_SUCCESS : GetLastError();
  if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES) {
    outcome.kind = FolderOutcome::Kind::unreadable;
    outcome.systemError = error;
  }
  return outcome;
}

}  // namespace

FolderOutcome scanFolder(Catalog& into, const char* folder, const ScanOptions& options) {
  if (folder == nullptr) return {FolderOutcome::Kind::noFolderGiven, 0};
  // One backslash always, also after a folder text that ends in one. The folder text is taken
  // as UTF-8 (or, when it is not, in the ANSI code page) once; module paths are UTF-8.
  const std::wstring wideFolder = support::toWide(folder);
  const std::wstring widePrefix = wideFolder + L'\\';
  const std::string prefix = support::toUtf8(widePrefix);
  const std::wstring fullPrefix = support::fullPathOf(wideFolder) + L'\\';
  const FolderOutcome outcome = judgeFolder(wideFolder, widePrefix + L"*.8bf");
  ModuleScanner scanner(into, options);
  scanner.scanFolder(prefix, widePrefix, fullPrefix, 0);
  scanner.finish(fullPrefix);
  return outcome;
}

ModuleScanner::ModuleScanner(Catalog& into, const ScanOptions& options) : into_(into), options_(options) {
  if (options_.cachePath.empty()) return;
  cachedBefore_ = readCacheFile(support::toWide(options_.cachePath));
  for (size_t i = 0; i < cachedBefore_.size(); ++i) cachedIndex_.emplace(cachedBefore_[i].path, i);
}

void ModuleScanner::scanFolder(const std::string& prefix, const std::wstring& widePrefix,
                               const std::wstring& fullPrefix, int depth) {
  WIN32_FIND_DATAW found;
  {
    const support::win32::FindHandle listing(FindFirstFileW((widePrefix + L"*.8bf").c_str(), &found));
    if (listing) {
      // Every result is tried: a folder or a file that is no module yields a refusal.
      do {
        const std::string modulePath = prefix + support::toUtf8(found.cFileName);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          // A recursive scan visits it below, as any other folder.
          if (!options_.recursive) into_.appendRefused({modulePath, "not a module (a folder)"});
          continue;
        }
        FileFacts facts;
        facts.size = (uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
        facts.modified = ticks(found.ftLastWriteTime);
        readModule(modulePath, widePrefix + found.cFileName, fullPrefix + found.cFileName, facts);
      } while (FindNextFileW(listing.get(), &found));
    }
  }
  if (!options_.recursive || depth >= deepestFolder) return;
  const support::win32::FindHandle folders(FindFirstFileW((widePrefix + L"*").c_str(), &found));
  if (!folders) return;
  do {
    // Links to folders are not followed, so that a link to a parent cannot make a cycle.
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || isDotEntry(found.cFileName))
      continue;
    const std::wstring name = found.cFileName;
    scanFolder(prefix + support::toUtf8(name) + '\\', widePrefix + name + L'\\', fullPrefix + name + L'\\', depth + 1);
  } while (FindNextFileW(folders.get(), &found));
}

void ModuleScanner::readModule(const std::string& modulePath, const std::wstring& widePath,
                               const std::wstring& fullPath, FileFacts facts) {
  CachedModule module;
  module.path = support::toUtf8(fullPath);
  module.size = facts.size;
  module.modified = facts.modified;
  // A file that could not be opened is not remembered: it may be readable next time.
  bool remember = !options_.cachePath.empty();
  const auto hit = cachedIndex_.find(module.path);
  if (hit != cachedIndex_.end() && cachedBefore_[hit->second].size == facts.size &&
      cachedBefore_[hit->second].modified == facts.modified) {
    module.report = cachedBefore_[hit->second].report;
    module.addressBits = cachedBefore_[hit->second].addressBits;
  } else {
    ModuleFile file(buffer_);
    DWORD error = 0;
    if (file.open(widePath, facts.size, &error)) {
      module.report = readModuleFile(file.bytes(), catalog::pe::Machine::x64);
      // A 32-bit module is listed all the same, with its 'wx86' entry points: the 32-bit worker
      // runs it.
      if (module.report.filters.empty() && module.report.refusal == thirtyTwoBitRefusal) {
        module.report = readModuleFile(file.bytes(), catalog::pe::Machine::x86);
        module.addressBits = 32;
      }
      // The catalog's texts, and so the cache's, are UTF-8.
      for (FoundFilter& filter : module.report.filters) {
        filter.name = pluginTextToUtf8(filter.name, filter.language);
        filter.category = pluginTextToUtf8(filter.category, filter.language);
      }
    } else {
      module.report.refusal = "cannot be read (" + errorText(error) + ")";
      remember = false;
    }
  }
  publish(modulePath, module.report, module.addressBits);
  if (remember) seen_.push_back(std::move(module));
}

void ModuleScanner::publish(const std::string& modulePath, const ModuleReport& report, int addressBits) {
  if (report.filters.empty()) {
    into_.appendRefused({modulePath, report.refusal});
    return;
  }
  for (const FoundFilter& filter : report.filters) {
    CatalogEntry entry;
    entry.name = filter.name;
    entry.modulePath = modulePath;
    entry.entryPoint = filter.entryPoint;
    entry.category = filter.category;
    entry.addressBits = addressBits;
    entry.managed = report.managed;
    entry.modes = run::pixels::ModeSupport{filter.modes, filter.straightCases, filter.refusedCases, filter.noCopyCases};
    into_.append(std::move(entry));
  }
}

void ModuleScanner::finish(const std::wstring& fullPrefix) {
  if (options_.cachePath.empty()) return;
  // Files of other folders stay; those of the folders scanned are what this scan saw, no more.
  const std::string scanned = support::toUtf8(fullPrefix);
  const auto wasScanned = [&](const std::string& path) {
    if (!startsWithIgnoringCase(path, scanned)) return false;
    return options_.recursive || path.find('\\', scanned.size()) == std::string::npos;
  };
  std::vector<CachedModule> next;
  for (const CachedModule& module : cachedBefore_) {
    if (!wasScanned(module.path)) next.push_back(module);
  }
  for (CachedModule& module : seen_) next.push_back(std::move(module));
  if (next != cachedBefore_) writeCacheFile(support::toWide(options_.cachePath), next);
}

}  // namespace catalog
