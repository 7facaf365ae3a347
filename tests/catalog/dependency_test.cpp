// A plug-in that imports a helper DLL shipped beside it is catalogued, whether the folder is
// given as a full or a relative path; the test executable's folder does not hold the helper.
// Wine's loader also looks beside the importing module, so under Wine these hold even without
// the altered search order; on Windows they need it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "catalog/CatalogView.h"
#include "support/TestHost.h"
#include "support/TestImage.h"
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
  EXPECT_EQ(entries(host.get()), (std::vector<Entry>{{"Needs Helper", "", "catalog-dependent\\dependent.8bf"}}));
}

// A module whose load fails for a DLL it imports says which one, read from its import table, in
// process and in a worker: the helper left out of its folder, or a runtime no system ships.
TEST(MissingDependency, TheRunNamesTheMissingDll) {
  struct Case {
    const char* folder;
    const char* missing;
  } cases[] = {{"dependency-missing-helper", "catalog_helper.dll"}, {"dependency-missing-runtime", "MSVCRT10.dll"}};
  for (const Case& c : cases) {
    for (const int isolated : {0, 1}) {
      SCOPED_TRACE(std::string(c.folder) + (isolated ? " in a worker" : " in process"));
      // Not a catalog case folder: the scan lists a module whose load fails, loading does not.
      const std::string folder = testsupport::fixtureFolder(c.folder);
      ASSERT_FALSE(fileExists(folder + "\\catalog_helper.dll"));
      testsupport::Host host;
      testsupport::loadCatalog(host.handle, folder);
      ASSERT_EQ(filterhost_set_isolation(host.handle, isolated), 1);
      testsupport::Image image(2, 2);
      ASSERT_TRUE(host.select("Needs Helper"));
      EXPECT_FALSE(host.reapply(image));
      EXPECT_EQ(image.bytes, image.original());
      EXPECT_EQ(std::string(filterhost_last_error(host.handle)),
                std::string("filter 'Needs Helper': its module could not be loaded: ") + c.missing + " is missing");
    }
  }
}

// A module that loads names nothing missing when its run fails otherwise.
TEST(MissingDependency, NothingIsNamedWhenEveryImportIsThere) {
  testsupport::Host host;
  testsupport::loadCatalog(host.handle, caseFolder("dependent"));
  testsupport::Image image(2, 2);
  ASSERT_TRUE(host.selectAndRun("Needs Helper", image)) << filterhost_last_error(host.handle);
}

}  // namespace
}  // namespace catalogtest
