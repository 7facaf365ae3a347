// Why a file is not listed, through both interfaces, and recursive scans of sub-folders.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <utility>

#include "catalog/CatalogView.h"
#include "support/TestSupport.h"

namespace catalogtest {
namespace {

using Refusal = std::pair<std::string, std::string>;  // module path, reason

// Walks the refusal list through the C functions, from index 0 up to the reported count. Each path
// and reason is copied into a std::string, so the result stays valid after a later scan or unload.
// The index has to stay below the count, because a std::string can't be built from the null that
// an index out of range gives.
std::vector<Refusal> refusalsC(FilterHost* host) {
  std::vector<Refusal> out;
  for (int i = 0; i < filterhost_refused_count(asC(host)); ++i)
    out.push_back({filterhost_refused_path_at(asC(host), i), filterhost_refused_reason_at(asC(host), i)});
  return out;
}

// Gathers the same pairs through the C++ methods and leaves them in list order, so that the two
// results can be compared without sorting.
std::vector<Refusal> refusalsCxx(FilterHost* host) {
  std::vector<Refusal> out;
  for (int i = 0; i < host->refusedModuleCount(); ++i)
    out.push_back({host->refusedModulePath(i), host->refusedModuleReason(i)});
  return out;
}

// Takes the list by value, so the caller's own order is kept. Refusals are pairs and sort by path
// first, then by reason.
template <typename T>
std::vector<T> sorted(std::vector<T> list) {
  std::sort(list.begin(), list.end());
  return list;
}

// Returns void because ASSERT_NE needs that; a failed open is recorded and leaves this helper, not
// the calling test. Empty bytes give a file of length zero.
void writeFile(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

class Refusals : public testing::Test {
 protected:
  // Host objects share one catalog, so each test has to start by clearing what an earlier one
  // left. The host member is built before SetUp runs.
  void SetUp() override { freshCatalog(host.get()); }
  testsupport::HostPtr host = testsupport::newHost();
};

// One good module lies among eight entries that must be refused, so the test also shows that
// refusals don't stop the scan or leak into the catalog.
TEST_F(Refusals, EachRefusedFileWithItsReasonInBothInterfaces) {
  const std::string folder = testsupport::scratchFolder("refusals");
  const std::string p = folder + "\\";
  ASSERT_TRUE(testsupport::copyFile(caseModule("accepted"), p + "listed.8bf"));
  ASSERT_TRUE(testsupport::copyFile(caseModule("host"), p + "host.8bf"));
  ASSERT_TRUE(testsupport::copyFile(caseModule("kind-other"), p + "kind.8bf"));
  ASSERT_TRUE(testsupport::copyFile(caseModule("wx86-missing"), p + "missing.8bf"));
  ASSERT_TRUE(testsupport::copyFile(caseModule("legacy-number"), p + "legacy.8bf"));
  // The running test program is a real executable without a property list, so it gets past the
  // header checks and is refused at a later step.
  ASSERT_TRUE(testsupport::copyFile(testsupport::binFolder() + "\\catalog_tests.exe", p + "program.8bf"));
  // These 15 bytes begin with the MZ signature but are shorter than the 64-byte DOS header, which
  // separates this reason from the one for the empty file.
  writeFile(p + "text.8bf", "MZ not a module");
  writeFile(p + "empty.8bf", "");
  ASSERT_TRUE(CreateDirectoryA((p + "folder.8bf").c_str(), nullptr));

  host->loadFilters(folder.c_str());
  EXPECT_EQ(entries(host.get()), (std::vector<Entry>{{"Blur More", "Blur", p + "listed.8bf"}}));
  // Kept in ascending path order, since it is compared with a sorted list; a new row must go in
  // its alphabetical place.
  const std::vector<Refusal> expected = {
      {p + "empty.8bf", "not a module (no MZ header)"},
      {p + "folder.8bf", "not a module (a folder)"},
      {p + "host.8bf", "property list 16000 refused: written for one particular host ('host' 'POOM')"},
      {p + "kind.8bf", "property list 16000 refused: kind '8BIF' is not a filter ('8BFM')"},
      {p + "legacy.8bf", "no property list"},
      {p + "missing.8bf", "property list 16000: entry point 'NotExported' is not exported"},
      {p + "program.8bf", "no property list"},
      {p + "text.8bf", "not a module (MZ header cut short)"},
  };
  EXPECT_EQ(sorted(refusalsC(host.get())), expected);
  // Compared unsorted on purpose: both interfaces must agree on the order too, not just on the
  // content.
  EXPECT_EQ(refusalsCxx(host.get()), refusalsC(host.get()));
  // Indexes outside the list give null at both ends: -1 lies before it, and 8, the count, is one
  // past the last valid index 7.
  EXPECT_EQ(host->refusedModulePath(-1), nullptr);
  EXPECT_EQ(filterhost_refused_reason_at(asC(host.get()), static_cast<int>(expected.size())), nullptr);

  // A second scan appends again, as it does entries; an unload forgets them with the catalog.
  host->loadFilters(folder.c_str());
  // Eight refusals per scan, so 16 after the second one.
  EXPECT_EQ(host->refusedModuleCount(), static_cast<int>(2 * expected.size()));
  host->unloadFilters();
  EXPECT_EQ(host->refusedModuleCount(), 0);
  EXPECT_EQ(filterhost_refused_count(asC(host.get())), 0);
  EXPECT_EQ(filterhost_refused_count(nullptr), 0);
}

TEST_F(Refusals, ModuleBeingWrittenCannotBeRead) {
  const std::string folder = testsupport::scratchFolder("refusals-locked");
  const std::string module = folder + "\\locked.8bf";
  ASSERT_TRUE(testsupport::copyFile(caseModule("accepted"), module));
  // Share mode 0 denies every other open while this handle lives, so the scan meets error 32, a
  // sharing violation. The handle must stay open until loadFilters has returned.
  HANDLE writer = CreateFileA(module.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  host->loadFilters(folder.c_str());
  CloseHandle(writer);
  ASSERT_EQ(host->refusedModuleCount(), 1);
  // rfind with position 0 can match at the start only, which makes this a prefix test; the wording
  // after the error number is left open.
  EXPECT_EQ(std::string(host->refusedModuleReason(0)).rfind("cannot be read (error 32", 0), 0u)
      << host->refusedModuleReason(0);
}

class RecursiveScans : public Refusals {
 protected:
  // top.8bf, sub\inner.8bf, sub\deeper\deep.8bf, and a folder named like a module holding one.
  std::string tree() {
    // Parents come before children in the list, because CreateDirectoryA makes just the last
    // folder of a path. EXPECT is used since ASSERT can't be used in a function that returns a
    // value.
    const std::string folder = testsupport::scratchFolder("recursive");
    for (const char* sub : {"\\sub", "\\sub\\deeper", "\\odd.8bf"})
      EXPECT_TRUE(CreateDirectoryA((folder + sub).c_str(), nullptr));
    EXPECT_TRUE(testsupport::copyFile(caseModule("accepted"), folder + "\\top.8bf"));
    EXPECT_TRUE(testsupport::copyFile(caseModule("accepted"), folder + "\\sub\\inner.8bf"));
    EXPECT_TRUE(testsupport::copyFile(caseModule("accepted"), folder + "\\sub\\deeper\\deep.8bf"));
    EXPECT_TRUE(testsupport::copyFile(caseModule("accepted"), folder + "\\odd.8bf\\within.8bf"));
    return folder;
  }
  // Keeps catalog order, so callers can check the order of the visits. The module copied here
  // gives one entry, hence one path per file.
  static std::vector<std::string> modules(FilterHost* host) {
    std::vector<std::string> out;
    for (const Entry& entry : entries(host)) out.push_back(entry.modulePath);
    return out;
  }
};

TEST_F(RecursiveScans, VisitEverySubFolderAfterTheFolderItself) {
  const std::string folder = tree();
  FilterScanOptions options = {};
  options.recursive = true;
  host->loadFilters(folder.c_str(), options);
  const std::vector<std::string> found = modules(host.get());
  // The order of sibling folders comes from the listing, so the full set is checked sorted, and
  // the fixed relations are checked on the unsorted list below.
  EXPECT_EQ(sorted(found),
            (std::vector<std::string>{folder + "\\odd.8bf\\within.8bf", folder + "\\sub\\deeper\\deep.8bf",
                                      folder + "\\sub\\inner.8bf", folder + "\\top.8bf"}));
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0], folder + "\\top.8bf");  // the folder's own files first
  // Depth first: a folder's files come right before those of its sub-folders.
  const auto inner = std::find(found.begin(), found.end(), folder + "\\sub\\inner.8bf");
  ASSERT_NE(inner, found.end());
  // Guards the dereference below. The file in odd.8bf may come before or after the sub pair, so
  // only the neighbour of inner.8bf is checked.
  ASSERT_NE(inner + 1, found.end());
  EXPECT_EQ(*(inner + 1), folder + "\\sub\\deeper\\deep.8bf");
  EXPECT_EQ(host->refusedModuleCount(), 0);  // the folder named like a module is just a folder
}

TEST_F(RecursiveScans, OffByDefaultAndThroughTheCInterface) {
  const std::string folder = tree();
  host->loadFilters(folder.c_str());
  EXPECT_EQ(modules(host.get()), std::vector<std::string>{folder + "\\top.8bf"});
  // Scans append, so without this the next count would be 5 instead of 4.
  freshCatalog(host.get());
  // The leading 1 switches recursion on, as options.recursive does in the C++ interface.
  filterhost_scan_options options = {1, nullptr};
  filterhost_load_filters_with(asC(host.get()), folder.c_str(), &options);
  EXPECT_EQ(modules(host.get()).size(), 4u);
  EXPECT_TRUE(host->filtersLoaded());
  freshCatalog(host.get());
  // Null options mean the defaults, so just the top folder is scanned.
  filterhost_load_filters_with(asC(host.get()), folder.c_str(), nullptr);
  EXPECT_EQ(modules(host.get()), std::vector<std::string>{folder + "\\top.8bf"});
}

}  // namespace
}  // namespace catalogtest
