// DLL planting: a plug-in whose imported DLL is missing from its folder must not get one of that
// name from the current folder, neither in the application's process, nor in a worker, nor in
// apply-filter. With the DLL beside it, it loads.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CliProcess.h"
#include "filterhost/filterhost_c.h"
#include "support/TestSupport.h"

namespace {

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A folder holding the plug-in alone (plugins/) and a current folder holding the planted DLL.
class Planting : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch = testsupport::scratchFolder("planting");
    plugins = scratch + "\\plugins";
    current = scratch + "\\current";
    CreateDirectoryA(plugins.c_str(), nullptr);
    CreateDirectoryA(current.c_str(), nullptr);
    ASSERT_TRUE(testsupport::copyFile(testsupport::fixtureFolder("catalog-dependent") + "\\dependent.8bf",
                                      plugins + "\\dependent.8bf"));
    ASSERT_TRUE(testsupport::copyFile(testsupport::fixtureFolder("planting-current-folder") + "\\catalog_helper.dll",
                                      current + "\\catalog_helper.dll"));
    ASSERT_TRUE(cli::writeImage(scratch + "\\in.png", cli::patternImage(3, 2, 3)));
  }
  std::string scratch, plugins, current;
};

TEST_F(Planting, TheLibraryNeverLoadsADllFromTheCurrentFolder) {
  char before[MAX_PATH];
  ASSERT_NE(0u, GetCurrentDirectoryA(MAX_PATH, before));
  ASSERT_TRUE(SetCurrentDirectoryA(current.c_str()));
  filterhost_host* host = filterhost_create();
  ASSERT_NE(nullptr, host);
  filterhost_load_filters(host, plugins.c_str());
  ASSERT_EQ(1, filterhost_select_filter(host, 0));
  std::vector<unsigned char> pixels(2 * 2 * 3, 7);
  filterhost_image image = {static_cast<int>(pixels.size()), 2, 2, pixels.data()};
  EXPECT_EQ(0, filterhost_reapply(host, &image));
  EXPECT_NE(std::string::npos, std::string(filterhost_last_error(host)).find("could not be loaded"))
      << filterhost_last_error(host);
  filterhost_destroy(host);
  SetCurrentDirectoryA(before);
  EXPECT_FALSE(exists(current + "\\planted-helper-loaded")) << "the planted DLL was loaded";
}

TEST_F(Planting, TheToolNeverLoadsADllFromTheCurrentFolder) {
  for (const char* isolate : {"", "--isolate"}) {
    std::vector<std::string> arguments = {
        "run", "-p", plugins, "-f", "Needs Helper", scratch + "\\in.png", "-o", scratch + "\\out.png", "--quiet"};
    if (*isolate) arguments.push_back(isolate);
    const cli::Outcome outcome = cli::runTool(arguments, current);
    EXPECT_EQ(1, outcome.exitCode) << isolate << outcome.err;
    EXPECT_NE(std::string::npos, outcome.err.find("could not be loaded")) << isolate << outcome.err;
    EXPECT_FALSE(exists(current + "\\planted-helper-loaded")) << isolate << ": the planted DLL was loaded";
    EXPECT_FALSE(exists(scratch + "\\out.png"));
  }
}

// The same DLL beside the plug-in is its own folder's, and is loaded.
TEST_F(Planting, ADllBesideThePluginIsLoaded) {
  ASSERT_TRUE(MoveFileA((current + "\\catalog_helper.dll").c_str(), (plugins + "\\catalog_helper.dll").c_str()));
  const cli::Outcome outcome = cli::runTool(
      {"run", "-p", plugins, "-f", "Needs Helper", scratch + "\\in.png", "-o", scratch + "\\out.png", "--quiet"},
      current);
  EXPECT_EQ(0, outcome.exitCode) << outcome.err;
  EXPECT_TRUE(exists(plugins + "\\planted-helper-loaded"));
}

}  // namespace
