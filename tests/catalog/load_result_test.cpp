// Load results: what a scan of each kind of folder returns, counts and reports, through the C++
// calls and the C calls alike, and the plain load calls' report of the same failures.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>

#include "catalog/CatalogView.h"
#include "support/TestSupport.h"

namespace catalogtest {
namespace {

struct LoadCase {
  const char* what;
  std::function<std::string()> folder;  // returns "<null>" for a null folder
  bool listed;
  FilterHostResult result;
  int filters;
  int refused;
  const char* errorPart;  // in lastError; "" for none
};

void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.what; }

const char* orNull(const std::string& folder) { return folder == "<null>" ? nullptr : folder.c_str(); }

// Two good modules (one filter, three filters), a module of another kind, a file that is no module
// and a text file that no scan looks at.
std::string mixedFolder() {
  const std::string folder = testsupport::scratchFolder("load-mixed");
  EXPECT_TRUE(testsupport::copyFile(caseModule("accepted"), folder + "\\blur.8bf"));
  EXPECT_TRUE(testsupport::copyFile(caseModule("several"), folder + "\\three.8bf"));
  EXPECT_TRUE(testsupport::copyFile(caseModule("kind-other"), folder + "\\other-kind.8bf"));
  EXPECT_TRUE(testsupport::writeFile(folder + "\\junk.8bf", {'n', 'o', 't', ' ', 'a', ' ', 'P', 'E'}));
  EXPECT_TRUE(testsupport::writeFile(folder + "\\readme.txt", {'h', 'i'}));
  return folder;
}

std::string fileInPlaceOfFolder() {
  const std::string path = testsupport::scratchFolder("load-file") + "\\plugins";
  EXPECT_TRUE(testsupport::writeFile(path, {'x'}));
  return path;
}

// Made by the build: a link to itself, which no listing can enter (also as root).
std::string linkLoop() { return testsupport::fixtureFolder("load-results") + "\\loop"; }
// Made by the build with no permissions at all.
std::string noPermission() { return testsupport::fixtureFolder("load-results") + "\\no-permission"; }

bool listable(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE listing = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (listing == INVALID_HANDLE_VALUE) return false;
  FindClose(listing);
  return true;
}

class LoadResults : public testing::TestWithParam<LoadCase> {
 protected:
  void SetUp() override {
    freshCatalog(host.get());
    folder = GetParam().folder();
    if (folder == noPermission() && listable(folder))
      GTEST_SKIP() << "the folder without permissions can be listed: this process (root) ignores permissions";
  }
  void expectReport(const char* interfaceName) {
    SCOPED_TRACE(interfaceName);
    EXPECT_EQ(host->lastResult(), GetParam().result);
    EXPECT_EQ(filterhost_last_result(asC(host.get())), static_cast<int>(GetParam().result));
    const std::string error = host->lastError();
    if (*GetParam().errorPart == '\0') {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
      if (folder != "<null>") {
        EXPECT_NE(error.find(folder), std::string::npos) << "names the folder: " << error;
      }
    }
  }

  testsupport::HostPtr host = testsupport::newHost();
  std::string folder;
};

TEST_P(LoadResults, CountedCallsReturnCountAndReport) {
  const LoadCase& c = GetParam();
  FilterLoadCounts counts = {-1, -1};
  EXPECT_EQ(host->loadFiltersCounted(orNull(folder), &counts), c.listed);
  EXPECT_EQ(counts.filters, c.filters);
  EXPECT_EQ(counts.refused, c.refused);
  expectReport("C++");
  EXPECT_TRUE(host->filtersLoaded());
  EXPECT_EQ(host->filterCount(), c.filters);
  EXPECT_EQ(host->refusedModuleCount(), c.refused);

  // The C call, on top of what the first scan added: counts are this call's alone.
  filterhost_load_counts cCounts = {-1, -1};
  EXPECT_EQ(filterhost_load_filters_counted(asC(host.get()), orNull(folder), nullptr, &cCounts), c.listed ? 1 : 0);
  EXPECT_EQ(cCounts.filters, c.filters);
  EXPECT_EQ(cCounts.refused, c.refused);
  expectReport("C");
  EXPECT_EQ(filterhost_filter_count(asC(host.get())), 2 * c.filters);
  EXPECT_EQ(filterhost_refused_count(asC(host.get())), 2 * c.refused);

  // With options and without counts.
  filterhost_scan_options options = {0, nullptr};
  EXPECT_EQ(filterhost_load_filters_counted(asC(host.get()), orNull(folder), &options, nullptr), c.listed ? 1 : 0);
  expectReport("C with options");
}

TEST_P(LoadResults, PlainLoadCallsReportTheSame) {
  host->loadFilters(orNull(folder));
  expectReport("C++ loadFilters");
  host->loadFilters(orNull(folder), FilterScanOptions{});
  expectReport("C++ loadFilters with options");
  filterhost_load_filters(asC(host.get()), orNull(folder));
  expectReport("C filterhost_load_filters");
  filterhost_load_filters_with(asC(host.get()), orNull(folder), nullptr);
  expectReport("C filterhost_load_filters_with");
  EXPECT_EQ(host->filterCount(), 4 * GetParam().filters);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, LoadResults,
    testing::Values(
        LoadCase{"null_folder", [] { return std::string("<null>"); }, false, FilterHostResult::refusedArgument, 0, 0,
                 "no plug-in folder was given"},
        LoadCase{"missing_folder", [] { return std::string("C:\\no\\such\\folder\\here"); }, false,
                 FilterHostResult::notFound, 0, 0, "does not exist"},
        LoadCase{"missing_drive_path", [] { return testsupport::scratchFolder("load-gone") + "\\gone\\deeper"; }, false,
                 FilterHostResult::notFound, 0, 0, "does not exist"},
        LoadCase{"file_in_place_of_folder", fileInPlaceOfFolder, false, FilterHostResult::notFound, 0, 0,
                 "is a file, not a folder"},
        LoadCase{"unreadable_link_loop", linkLoop, false, FilterHostResult::notFound, 0, 0, "cannot be read"},
        LoadCase{"unreadable_no_permission", noPermission, false, FilterHostResult::notFound, 0, 0,
                 "cannot be read (access denied"},
        LoadCase{"empty_folder", [] { return testsupport::scratchFolder("load-empty"); }, true, FilterHostResult::ok, 0,
                 0, ""},
        LoadCase{"no_modules_only_other_files",
                 [] {
                   const std::string folder = testsupport::scratchFolder("load-other");
                   EXPECT_TRUE(testsupport::writeFile(folder + "\\notes.txt", {'x'}));
                   return folder;
                 },
                 true, FilterHostResult::ok, 0, 0, ""},
        LoadCase{"only_refused_modules", [] { return caseFolder("kind-other"); }, true, FilterHostResult::ok, 0, 1, ""},
        LoadCase{"mixed_good_and_bad_modules", mixedFolder, true, FilterHostResult::ok, 4, 2, ""}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.what); });

// A recursive scan counts the sub-folders' modules too; a sub-folder that cannot be listed is
// left out without failing the scan of a folder that can.
TEST(LoadResultsRecursive, CountSubFoldersAndIgnoreTheirFailures) {
  auto host = testsupport::newHost();
  freshCatalog(host.get());
  const std::string folder = testsupport::scratchFolder("load-recursive");
  ASSERT_TRUE(CreateDirectoryA((folder + "\\sub").c_str(), nullptr));
  ASSERT_TRUE(testsupport::copyFile(caseModule("several"), folder + "\\sub\\three.8bf"));
  ASSERT_TRUE(testsupport::copyFile(caseModule("accepted"), folder + "\\blur.8bf"));
  FilterScanOptions options = {};
  options.recursive = true;
  FilterLoadCounts counts = {-1, -1};
  EXPECT_TRUE(host->loadFiltersCounted(folder.c_str(), options, &counts)) << host->lastError();
  EXPECT_EQ(counts.filters, 4);
  EXPECT_EQ(counts.refused, 0);
  EXPECT_EQ(host->lastResult(), FilterHostResult::ok);

  // The folder that holds the link to itself and the folder without permissions.
  counts = {-1, -1};
  EXPECT_TRUE(host->loadFiltersCounted(testsupport::fixtureFolder("load-results").c_str(), options, &counts))
      << host->lastError();
  EXPECT_EQ(counts.filters, 0);
  EXPECT_EQ(counts.refused, 0);
  EXPECT_STREQ(host->lastError(), "");
}

// A failed load leaves the catalog as it was: filters listed before stay, with their indexes.
TEST(LoadResultsRecursive, FailedLoadKeepsTheCatalog) {
  auto host = testsupport::newHost();
  freshCatalog(host.get());
  ASSERT_TRUE(host->loadFiltersCounted(caseFolder("several").c_str(), nullptr));
  const std::vector<Entry> before = entries(host.get());
  FilterLoadCounts counts = {-1, -1};
  EXPECT_FALSE(host->loadFiltersCounted("C:\\no\\such\\folder", &counts));
  EXPECT_EQ(counts.filters, 0);
  EXPECT_EQ(entries(host.get()), before);
}

}  // namespace
}  // namespace catalogtest
