// A plug-in that imports a helper DLL shipped beside it is catalogued, whether the folder is
// given as a full or a relative path; the test executable's folder does not hold the helper.
// Wine's loader also looks beside the importing module, so under Wine these hold even without
// the altered search order; on Windows they need it.
#include <gtest/gtest.h>

#include <windows.h>

#include "catalog/CatalogView.h"
#include "support/TestSupport.h"

namespace catalogtest {
namespace {

// Restores the process's current folder on every way out.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& folder) {
    GetCurrentDirectoryA(MAX_PATH, previous_);
    changed_ = SetCurrentDirectoryA(folder.c_str()) != 0;
  }
  ~CurrentFolder() { SetCurrentDirectoryA(previous_); }
  bool changed() const { return changed_; }

 private:
  char previous_[MAX_PATH] = {};
  bool changed_ = false;
};

bool fileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class PluginDependencies : public testing::Test {
 protected:
  void SetUp() override {
    freshCatalog(host.get());
    // Otherwise the plain search order would find the helper and the test would prove nothing.
    ASSERT_FALSE(fileExists(testsupport::binFolder() + "\\catalog_helper.dll"));
    ASSERT_TRUE(fileExists(caseFolder("dependent") + "\\catalog_helper.dll"));
  }
  testsupport::HostPtr host = testsupport::newHost();
};

TEST_F(PluginDependencies, FoundBesideTheModuleByFullPath) {
  host->loadFilters(caseFolder("dependent").c_str());
  EXPECT_EQ(entries(host.get()), (std::vector<Entry>{caseEntry("dependent", "Needs Helper")}));
}

TEST_F(PluginDependencies, FoundBesideTheModuleByRelativePath) {
  const std::string fixtures = testsupport::fixtureFolder("");
  CurrentFolder current(fixtures);
  ASSERT_TRUE(current.changed());
  host->loadFilters("catalog-dependent");
  // The catalog keeps the path as the scan formed it; only the load makes it absolute.
  EXPECT_EQ(entries(host.get()),
            (std::vector<Entry>{{"Needs Helper", "", "catalog-dependent\\dependent.8bf"}}));
}

}  // namespace
}  // namespace catalogtest
