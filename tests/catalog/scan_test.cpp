// Folder scan rules: the folder prefix, files and folders that are no modules, repeated scans,
// missing folders and unloading. Folders are assembled from real fixture modules per test.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "catalog/CatalogView.h"
#include "host/FilterHostInternal.h"
#include "support/TestSupport.h"

namespace catalogtest {
namespace {

class ScanRules : public testing::Test {
 protected:
  void SetUp() override { freshCatalog(host.get()); }

  // A scratch folder holding copies of the "accepted" and "several" modules under new names.
  std::string folderWithTwoModules() {
    const std::string folder = testsupport::scratchFolder("scan");
    EXPECT_TRUE(testsupport::copyFile(caseModule("accepted"), folder + "\\blur.8bf"));
    EXPECT_TRUE(testsupport::copyFile(caseModule("several"), folder + "\\three.8bf"));
    return folder;
  }

  // The prefix must bring its own separator, which lets a test ask for a single or a doubled
  // backslash. The three entries of three.8bf stand in the order the module yields them: the text
  // name, then the numbers.
  static std::vector<Entry> modulesIn(const std::string& prefix) {
    return {{"Blur More", "Blur", prefix + "blur.8bf"},
            {"Text Named", "Texts", prefix + "three.8bf"},
            {"First Number", "Numbers", prefix + "three.8bf"},
            {"Second Number", "Numbers", prefix + "three.8bf"}};
  }

  // The scan follows the folder listing, whose order the platform chooses: sort by module only.
  static std::vector<Entry> byModule(std::vector<Entry> list) {
    // The sort must be stable: the entries of three.8bf compare equal here, and their order within
    // the module is part of what is tested.
    std::stable_sort(list.begin(), list.end(),
                     [](const Entry& a, const Entry& b) { return a.modulePath < b.modulePath; });
    return list;
  }

  testsupport::HostPtr host = testsupport::newHost();
};

TEST_F(ScanRules, PathIsFolderBackslashFileName) {
  const std::string folder = folderWithTwoModules();
  host->loadFilters(folder.c_str());
  EXPECT_EQ(byModule(entries(host.get())), modulesIn(folder + "\\"));
  EXPECT_TRUE(host->filtersLoaded());
}

// The separator is added without looking at the end of the folder, so "scan\" gives
// "scan\\blur.8bf". Windows still opens such a path, and the catalog keeps it as built.
TEST_F(ScanRules, FolderEndingInBackslashGetsAnotherOne) {
  const std::string folder = folderWithTwoModules();
  host->loadFilters((folder + "\\").c_str());
  EXPECT_EQ(byModule(entries(host.get())), modulesIn(folder + "\\\\"));
}

TEST_F(ScanRules, NonModulesYieldNothingAndTheScanGoesOn) {
  const std::string folder = folderWithTwoModules();
  // Names around the modules' so that some lie before and some after them in any listing.
  for (const char* name : {"\\a-text.8bf", "\\m-empty.8bf", "\\z-text.8bf"}) {
    HANDLE file =
        CreateFileA((folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // The middle file stays at length zero, while the other two get 15 bytes that start like a
    // module, so both kinds of bad content are met.
    if (std::strcmp(name, "\\m-empty.8bf") != 0) WriteFile(file, "MZ not a module", 15, &written, nullptr);
    CloseHandle(file);
  }
  // Folders whose names match the module pattern must be passed over as well, one near each end of
  // the alphabet.
  ASSERT_TRUE(CreateDirectoryA((folder + "\\b-folder.8bf").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((folder + "\\y-folder.8bf").c_str(), nullptr));
  host->loadFilters(folder.c_str());
  EXPECT_EQ(byModule(entries(host.get())), modulesIn(folder + "\\"));
}

// The catalog doesn't look for duplicates: four entries become eight, with the second batch after
// the first.
TEST_F(ScanRules, SecondScanAppendsRepeatedEntries) {
  const std::string folder = folderWithTwoModules();
  host->loadFilters(folder.c_str());
  const std::vector<Entry> first = entries(host.get());
  // An empty first scan would make the comparison below pass without proving anything.
  ASSERT_FALSE(first.empty());
  host->loadFilters(folder.c_str());
  std::vector<Entry> twice = first;
  twice.insert(twice.end(), first.begin(), first.end());
  EXPECT_EQ(entries(host.get()), twice);
}

// The name has to end in .8bf: a real module named .dll is left out, and so is one with .8bf in
// the middle of its name.
TEST_F(ScanRules, OtherFilesAreNotListed) {
  const std::string folder = testsupport::scratchFolder("scan-other");
  ASSERT_TRUE(testsupport::copyFile(caseModule("accepted"), folder + "\\blur.dll"));
  ASSERT_TRUE(testsupport::copyFile(caseModule("accepted"), folder + "\\blur.8bf.bak"));
  host->loadFilters(folder.c_str());
  EXPECT_EQ(entries(host.get()), std::vector<Entry>{});
}

// When nullFolder is set, a null pointer is passed and the folder text is not used for the scan.
struct EmptyScan {
  const char* what;
  bool nullFolder;
  const char* folder;  // null: a new empty scratch folder
};
void PrintTo(const EmptyScan& c, std::ostream* out) { *out << c.what; }

class ScansThatAddNothing : public testing::TestWithParam<EmptyScan> {};

// The flag records that a scan was asked for, not that it found anything, so it is set even for a
// null or missing folder.
TEST_P(ScansThatAddNothing, StillSetTheLoadedFlag) {
  auto host = testsupport::newHost();
  freshCatalog(host.get());
  ASSERT_FALSE(host->filtersLoaded());
  // Held in a local so that the pointer from c_str() stays valid during the scan. The null case
  // carries an empty text, which avoids creating a scratch folder for it.
  const std::string folder = GetParam().folder ? GetParam().folder : testsupport::scratchFolder("scan-empty");
  host->loadFilters(GetParam().nullFolder ? nullptr : folder.c_str());
  EXPECT_TRUE(host->filtersLoaded());
  EXPECT_EQ(entries(host.get()), std::vector<Entry>{});
  // The start values differ from the expected outcome: more has to be turned to false by the call,
  // and the sentinel shows that the buffer isn't written when there is no entry.
  char buffer[256] = "sentinel";
  int cursor = -1;
  bool more = true;
  static_cast<FilterHostInternal*>(host.get())->nextFilterName(buffer, &cursor, &more);
  EXPECT_FALSE(more);
  EXPECT_STREQ(buffer, "sentinel");
}

INSTANTIATE_TEST_SUITE_P(Folders, ScansThatAddNothing,
                         testing::Values(EmptyScan{"null folder", true, ""},
                                         EmptyScan{"missing folder", false, "C:\\no\\such\\folder\\here"},
                                         EmptyScan{"folder without modules", false, nullptr}),
                         [](const testing::TestParamInfo<EmptyScan>& info) {
                           std::string name = info.param.what;
                           // Test names may hold only letters, digits and underscores, so "null
                           // folder" becomes "null_folder".
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

TEST_F(ScanRules, UnloadEmptiesTheCatalogAndClearsTheFlag) {
  host->loadFilters(folderWithTwoModules().c_str());
  // Makes sure there is something to unload; otherwise the checks below could pass on a catalog
  // that was never filled.
  ASSERT_FALSE(entries(host.get()).empty());
  host->unloadFilters();
  EXPECT_FALSE(host->filtersLoaded());
  EXPECT_EQ(entries(host.get()), std::vector<Entry>{});
  // After the unload even index 0 is out of range, and the C interface answers with null.
  EXPECT_EQ(filterhost_filter_name_at(asC(host.get()), 0), nullptr);
}

TEST_F(ScanRules, AllHostObjectsShareOneCatalog) {
  host->loadFilters(folderWithTwoModules().c_str());
  const std::vector<Entry> seen = entries(host.get());
  // This host never scans, yet it must list what the first one loaded.
  auto other = testsupport::newHost();
  EXPECT_EQ(entries(other.get()), seen);
  other.reset();  // destroying a host object leaves the catalog alone
  EXPECT_EQ(entries(host.get()), seen);
  EXPECT_TRUE(host->filtersLoaded());
}

}  // namespace
}  // namespace catalogtest
