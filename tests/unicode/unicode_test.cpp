// Names in Japanese, Greek and accented Latin everywhere a name goes: plug-in folders, module
// files, filter names and categories (written by the plug-ins in their own code pages), the
// tool's inputs, outputs and state files. Every text the library and the tool hand out is UTF-8.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CliProcess.h"
#include "filterhost/filterhost_c.h"
#include "support/TestSupport.h"

namespace {

using cli::widen;

struct NamedModule {
  const char* fixture;   // the built module, in fixtures/unicode
  const char* fileName;  // the name it gets in the test's folder
  const char* name;      // the filter name the catalog must show, UTF-8
  const char* category;
};

// The fixture modules differ only in their property lists (see the .pipl files).
const NamedModule modules[] = {
    {"Japanese.8bf", "\xE5\x8F\x8D\xE8\xBB\xA2.8bf", "\xE5\x8F\x8D\xE8\xBB\xA2",  // 反転
     "\xE6\x97\xA5\xE6\x9C\xAC\xE3\x81\xAE\xE3\x83\x95\xE3\x82\xA3\xE3\x83\xAB\xE3\x82\xBF\xE3\x83\xBC"},
    {"Greek.8bf", "\xCE\x91\xCE\xBD\xCF\x84\xCE\xB9.8bf",                                 // Αντι
     "\xCE\x91\xCE\xBD\xCF\x84\xCE\xB9\xCF\x83\xCF\x84\xCF\x81\xCE\xBF\xCF\x86\xCE\xAE",  // Αντιστροφή
     "\xCE\xA6\xCE\xAF\xCE\xBB\xCF\x84\xCF\x81\xCE\xB1"},                                 // Φίλτρα
    {"Latin.8bf", "Invers\xC3\xA9.8bf", "Invers\xC3\xA9", "Cat\xC3\xA9gorie \xC3\xA0 part"},
    {"Utf8.8bf",
     "\xC3\xBC"
     "tf8.8bf",
     "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC \xE6\x97\xA5\xE6\x9C\xAC \xC3\xA7\xC3\xA0",
     "\xC3\x9Cn\xC3\xAF"
     "c\xC3\xB6"
     "d\xC3\xA9"},
};

// "plug-ins 日本 Ελληνικά café": a folder no ANSI code page can name.
const std::string folderName =
    "plug-ins \xE6\x97\xA5\xE6\x9C\xAC \xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC caf\xC3\xA9";

std::string text(const char* value) { return value ? value : "(null)"; }

// A scratch folder with the four modules under their names.
std::string makePluginFolder(const std::string& scratch) {
  const std::string folder = scratch + "\\" + folderName;
  EXPECT_TRUE(CreateDirectoryW(widen(folder).c_str(), nullptr));
  for (const NamedModule& module : modules)
    EXPECT_TRUE(CopyFileW(widen(testsupport::fixtureFolder("unicode") + "\\" + module.fixture).c_str(),
                          widen(folder + "\\" + module.fileName).c_str(), FALSE))
        << module.fixture;
  return folder;
}

class UnicodeNames : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch = testsupport::scratchFolder("unicode");
    folder = makePluginFolder(scratch);
  }
  std::string scratch;
  std::string folder;
};

int indexOf(filterhost_host* host, const std::string& name) {
  for (int i = 0; i < filterhost_filter_count(host); ++i)
    if (text(filterhost_filter_name_at(host, i)) == name) return i;
  return -1;
}

TEST_F(UnicodeNames, CatalogNamesCategoriesAndModulesAreUtf8AndEveryFilterRuns) {
  filterhost_host* host = filterhost_create();
  filterhost_load_filters(host, folder.c_str());
  ASSERT_EQ(4, filterhost_filter_count(host));
  for (const NamedModule& module : modules) {
    const int index = indexOf(host, module.name);
    ASSERT_GE(index, 0) << module.fixture << ": no filter named " << module.name;
    EXPECT_EQ(module.category, text(filterhost_filter_category_at(host, index))) << module.fixture;
    EXPECT_EQ(folder + "\\" + module.fileName, text(filterhost_filter_module_at(host, index))) << module.fixture;

    // Loaded through its UTF-8 path, it runs.
    ASSERT_EQ(1, filterhost_select_filter(host, index));
    std::vector<unsigned char> pixels = {10, 20, 30, 40, 50, 60};
    filterhost_image image = {6, 1, 2, pixels.data()};
    ASSERT_EQ(1, filterhost_reapply(host, &image)) << module.fixture;
    EXPECT_EQ((std::vector<unsigned char>{245, 235, 225, 215, 205, 195}), pixels);
    EXPECT_EQ(module.name, text(filterhost_filter_name(host)));

    // Saved and restored by that name in another host.
    unsigned char* blob = nullptr;
    int size = 0;
    filterhost_get_state(host, &blob, &size);
    ASSERT_NE(nullptr, blob);
    filterhost_host* other = filterhost_create();
    EXPECT_EQ(0, filterhost_set_state(other, blob)) << module.fixture;
    EXPECT_EQ(module.name, text(filterhost_filter_name(other)));
    filterhost_destroy(other);
    filterhost_free_state(blob);
  }
  filterhost_unload_filters(host);
  filterhost_destroy(host);
}

// A blob written before names were UTF-8 holds an accented name in the ANSI code page; it still
// finds its filter.
TEST_F(UnicodeNames, BlobWithAnAnsiNameFindsTheUtf8Name) {
  if (GetACP() != 1252) GTEST_SKIP() << "the system's code page is " << GetACP() << ", not 1252";
  filterhost_host* host = filterhost_create();
  filterhost_load_filters(host, folder.c_str());
  const std::vector<uint8_t> blob = cli::stateBlob({}, folder + "\\Invers\xC3\xA9.8bf", "Invers\xE9");
  EXPECT_EQ(0, filterhost_set_state(host, blob.data()));
  EXPECT_EQ("Invers\xC3\xA9", text(filterhost_filter_name(host)));
  filterhost_unload_filters(host);
  filterhost_destroy(host);
}

// ---- the tool ----

TEST_F(UnicodeNames, ToolListsRunsAndSavesStatesUnderNamesInAnyScript) {
  const cli::Outcome listing = cli::runTool({"list", "--plugins", folder});
  ASSERT_EQ(0, listing.exitCode) << listing.err;
  for (const NamedModule& module : modules) {
    EXPECT_NE(std::string::npos, listing.out.find(module.name)) << listing.out;
    EXPECT_NE(std::string::npos, listing.out.find(module.category));
    EXPECT_NE(std::string::npos, listing.out.find(folder + "\\" + module.fileName));
  }

  // Inputs "写真 αβγ é.png" and "Ελλάδα.bmp", an output folder "結果 Ελληνικά à/", a state
  // file "état 状態.state".
  const std::string photo = "\xE5\x86\x99\xE7\x9C\x9F \xCE\xB1\xCE\xB2\xCE\xB3 \xC3\xA9";
  const std::string greece = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1";
  const std::string results =
      scratch + "\\\xE7\xB5\x90\xE6\x9E\x9C \xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC \xC3\xA0";
  const std::string state = scratch + "\\\xC3\xA9tat \xE7\x8A\xB6\xE6\x85\x8B.state";
  for (const std::string& name : {photo + ".png", greece + ".bmp"}) {
    const std::string ascii = scratch + "\\ascii." + name.substr(name.size() - 3);
    ASSERT_TRUE(cli::writeImage(ascii, cli::patternImage(4, 3, 3)));
    ASSERT_TRUE(MoveFileW(widen(ascii).c_str(), widen(scratch + "\\" + name).c_str()));
  }
  const std::string japanese = modules[0].name;
  const cli::Outcome run = cli::runTool({"run", "-p", folder, "-f", japanese, "--save-state", state, photo + ".png",
                                         greece + ".bmp", "-o", results + "\\", "-j", "1"},
                                        scratch);
  ASSERT_EQ(0, run.exitCode) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("[1/2] " + photo + ".png -> " + results + "\\" + photo + ".png, "))
      << run.out;
  const std::vector<uint8_t> first = cli::fileBytes(results + "\\" + photo + ".png");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(cli::fileBytes(results + "\\" + greece + ".bmp").empty());
  ASSERT_FALSE(cli::fileBytes(state).empty());

  // The saved state names the Japanese filter and applies it again, through wildcards too.
  const cli::Outcome again =
      cli::runTool({"run", "-p", folder, "--state", state, "*" + photo.substr(6) + ".png", "-o", "again.png"}, scratch);
  ASSERT_EQ(0, again.exitCode) << again.err;
  EXPECT_EQ(first, cli::fileBytes(scratch + "\\again.png"));

  // Errors name the file in UTF-8 too.
  const cli::Outcome missing =
      cli::runTool({"run", "-p", folder, "-f", modules[1].name, greece + ".jpg", "-o", "x.png"}, scratch);
  EXPECT_EQ(1, missing.exitCode);
  EXPECT_EQ("apply-filter: " + greece + ".jpg: cannot open: file not found\r\n", missing.err);
}

}  // namespace
