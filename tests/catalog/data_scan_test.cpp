// The scan reads modules as data: it lists exactly what loading each module and asking the
// platform would list, for every fixture case and the published plug-ins, yet runs no module
// code: filters whose DllMain faults, hangs or ends the process are listed, and the test goes on.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <span>

#include "catalog/CatalogView.h"
#include "catalog/portable/PimiParser.h"
#include "catalog/portable/PiplParser.h"
#include "support/TestSupport.h"

namespace catalogtest {
namespace {

std::string peersFolder(const char* bits) { return testsupport::peersFolder(std::stoi(bits)); }

std::vector<std::string> modulesIn(const std::string& folder) {
  std::vector<std::string> paths;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((folder + "\\*.8bf").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return paths;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) paths.push_back(folder + "\\" + found.cFileName);
  } while (FindNextFileA(find, &found));
  FindClose(find);
  return paths;
}

// The reference: the module loaded by the platform, its resources enumerated and looked up by
// the platform, its entry points found by GetProcAddress, the bytes read by the same parsers.
class LoadedReading {
 public:
  explicit LoadedReading(const std::string& path) : path_(path) {}

  std::vector<Entry> entries() {
    HMODULE module = LoadLibraryExA(path_.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) return {};
    module_ = module;
    EnumResourceNamesA(module, "PiPL", onList, reinterpret_cast<LONG_PTR>(this));
    if (found_.empty()) readLegacy();
    FreeLibrary(module);
    return found_;
  }

 private:
  std::optional<std::span<const std::byte>> bytes(LPCSTR name, LPCSTR type) {
    HRSRC resource = FindResourceA(module_, name, type);
    if (resource == nullptr) return std::nullopt;
    HGLOBAL loaded = LoadResource(module_, resource);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (data == nullptr) return std::nullopt;
    return std::span<const std::byte>(static_cast<const std::byte*>(data), SizeofResource(module_, resource));
  }
  static BOOL CALLBACK onList(HMODULE, LPCSTR type, LPSTR name, LONG_PTR self) {
    auto* reading = reinterpret_cast<LoadedReading*>(self);
    const auto list = reading->bytes(name, type);
    const auto info = list ? catalog::pipl::parsePropertyList(*list) : std::nullopt;
    if (info && GetProcAddress(reading->module_, info->entryPoint.c_str()))
      reading->found_.push_back({info->name, info->category, reading->path_});
    return TRUE;
  }
  void readLegacy() {
    for (int number = 1;; ++number) {
      const std::string text = std::to_string(number);
      const auto description = bytes(text.c_str(), "PiMI");
      if (!description) return;
      if (!FindResourceA(module_, text.c_str(), "_8BFM")) continue;
      const auto name = catalog::pimi::parseLegacyName(*description);
      if (name && GetProcAddress(module_, ("ENTRYPOINT" + text).c_str())) found_.push_back({*name, "", path_});
    }
  }

  std::string path_;
  HMODULE module_ = nullptr;
  std::vector<Entry> found_;
};

class DataScan : public testing::Test {
 protected:
  void SetUp() override { freshCatalog(host.get()); }

  // The folder's scan against the reference reading of each of its modules, in listing order.
  void expectSameAsLoading(const std::string& folder) {
    const std::vector<std::string> modules = modulesIn(folder);
    ASSERT_FALSE(modules.empty()) << folder;
    std::vector<Entry> expected;
    for (const std::string& module : modules) {
      const std::vector<Entry> found = LoadedReading(module).entries();
      expected.insert(expected.end(), found.begin(), found.end());
    }
    freshCatalog(host.get());
    host->loadFilters(folder.c_str());
    EXPECT_EQ(entries(host.get()), expected) << folder;
  }

  testsupport::HostPtr host = testsupport::newHost();
};

TEST_F(DataScan, ListsWhatLoadingListsForEveryFixtureCase) {
  int folders = 0;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((testsupport::fixtureFolder("catalog-*")).c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do {
    const std::string name = found.cFileName;
    if (name.rfind("catalog-dllmain-", 0) == 0) continue;  // loading those is what the scan avoids
    expectSameAsLoading(testsupport::fixtureFolder(name));
    ++folders;
  } while (FindNextFileA(find, &found));
  FindClose(find);
  EXPECT_GT(folders, 30);
}

TEST_F(DataScan, ListsWhatLoadingListsForThePublishedPlugins) {
  FILTERHOST_REQUIRE_PEERS(64);
  expectSameAsLoading(peersFolder("64"));
  EXPECT_EQ(entries(host.get()).size(), modulesIn(peersFolder("64")).size());  // one filter each
  EXPECT_EQ(host->refusedModuleCount(), 0);
}

// Read as data like the others and listed, one filter each: the 32-bit worker runs them.
TEST_F(DataScan, PublishedThirtyTwoBitPluginsAreListed) {
  FILTERHOST_REQUIRE_PEERS(32);
  const std::vector<std::string> modules = modulesIn(peersFolder("32"));
  host->loadFilters(peersFolder("32").c_str());
  EXPECT_EQ(entries(host.get()).size(), modules.size());
  EXPECT_EQ(host->refusedModuleCount(), 0);
}

// Were any of these loaded, the test process would fault, hang until ctest's timeout, or end
// with code 77 before its end.
TEST_F(DataScan, ModulesWhoseDllMainMisbehavesAreListedWithoutRunning) {
  for (const char* kind : {"faults", "hangs", "exits"}) {
    const std::string folder = testsupport::fixtureFolder(std::string("catalog-dllmain-") + kind);
    host->loadFilters(folder.c_str());
    const std::string module = folder + "\\dllmain-" + kind + ".8bf";
    EXPECT_EQ(GetModuleHandleA(module.c_str()), nullptr) << kind;
  }
  EXPECT_EQ(
      entries(host.get()),
      (std::vector<Entry>{
          {"DllMain faults", "Hostile", testsupport::fixtureFolder("catalog-dllmain-faults") + "\\dllmain-faults.8bf"},
          {"DllMain hangs", "Hostile", testsupport::fixtureFolder("catalog-dllmain-hangs") + "\\dllmain-hangs.8bf"},
          {"DllMain exits", "Hostile", testsupport::fixtureFolder("catalog-dllmain-exits") + "\\dllmain-exits.8bf"}}));
}

// Applying runs DllMain at last; a fault there fails the run and leaves the image alone.
TEST_F(DataScan, ApplyingAModuleWhoseDllMainFaultsFailsCleanly) {
  host->loadFilters(testsupport::fixtureFolder("catalog-dllmain-faults").c_str());
  ASSERT_EQ(filterhost_filter_count(asC(host.get())), 1);
  ASSERT_EQ(filterhost_select_filter(asC(host.get()), 0), 1);
  std::vector<unsigned char> pixels(4 * 4 * 3, 0x5A);
  filterhost_image image = {static_cast<int>(pixels.size()), 4, 4, pixels.data()};
  EXPECT_EQ(filterhost_reapply(asC(host.get()), &image), 0);
  EXPECT_EQ(pixels, std::vector<unsigned char>(4 * 4 * 3, 0x5A));
  // Wine's loader catches the fault itself, so the load fails; a loader that lets it pass gives
  // the guard's fault report instead.
  const int result = filterhost_last_result(asC(host.get()));
  EXPECT_TRUE(result == FILTERHOST_NOT_FOUND || result == FILTERHOST_PLUGIN_FAULT) << result;
  EXPECT_NE(std::string(filterhost_last_error(asC(host.get()))).find("DllMain faults"), std::string::npos)
      << filterhost_last_error(asC(host.get()));
  // The same host goes on: another filter applies.
  host->loadFilters(caseFolder("accepted").c_str());
  ASSERT_EQ(filterhost_select_filter(asC(host.get()), 1), 1);
  EXPECT_EQ(filterhost_reapply(asC(host.get()), &image), 1) << filterhost_last_error(asC(host.get()));
}

// A large module is mapped rather than read whole; data appended after its sections changes
// nothing, as for the loader.
TEST_F(DataScan, LargeModuleIsListedToo) {
  const std::string folder = testsupport::scratchFolder("large");
  const std::string module = folder + "\\large.8bf";
  ASSERT_TRUE(testsupport::copyFile(caseModule("accepted"), module));
  HANDLE file = CreateFileA(module.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LARGE_INTEGER end;
  end.QuadPart = 20ll << 20;
  ASSERT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file));
  CloseHandle(file);
  host->loadFilters(folder.c_str());
  EXPECT_EQ(entries(host.get()), (std::vector<Entry>{{"Blur More", "Blur", module}}));
}

// Folder and file names outside the ANSI code page: module paths are UTF-8, and the filter
// found under such a path is loaded by it.
TEST_F(DataScan, NamesOutsideTheCodePageAreUtf8) {
  const std::string folder = testsupport::scratchFolder("wide") + "\\plug-ins \xC3\xBC\xE6\x97\xA5";
  const std::string module = folder + "\\Caf\xC3\xA9 \xCE\xB1.8bf";
  auto wide = [](const std::string& utf8) {
    std::wstring out(utf8.size() + 1, L'\0');
    out.resize(static_cast<size_t>(
        MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), static_cast<int>(out.size())) - 1));
    return out;
  };
  ASSERT_TRUE(CreateDirectoryW(wide(folder).c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(wide(caseModule("accepted")).c_str(), wide(module).c_str(), FALSE));
  host->loadFilters(folder.c_str());
  EXPECT_EQ(entries(host.get()), (std::vector<Entry>{{"Blur More", "Blur", module}}));
  ASSERT_EQ(filterhost_select_filter(asC(host.get()), 0), 1);
  std::vector<unsigned char> pixels(2 * 2 * 3, 9);
  filterhost_image image = {static_cast<int>(pixels.size()), 2, 2, pixels.data()};
  EXPECT_EQ(filterhost_reapply(asC(host.get()), &image), 1) << filterhost_last_error(asC(host.get()));
}

// The scan does not resolve imports: a module whose helper DLL is missing is listed, and
// applying it fails when the loader cannot find the helper.
TEST_F(DataScan, MissingDependencyIsFoundWhenApplying) {
  const std::string copy = testsupport::scratchFolder("no-helper") + "\\dependent.8bf";
  ASSERT_TRUE(testsupport::copyFile(caseModule("dependent"), copy));
  host->loadFilters(copy.substr(0, copy.find_last_of('\\')).c_str());
  ASSERT_EQ(entries(host.get()), (std::vector<Entry>{{"Needs Helper", "", copy}}));
  ASSERT_EQ(filterhost_select_filter(asC(host.get()), 0), 1);
  std::vector<unsigned char> pixels(2 * 2 * 3, 7);
  filterhost_image image = {static_cast<int>(pixels.size()), 2, 2, pixels.data()};
  EXPECT_EQ(filterhost_reapply(asC(host.get()), &image), 0);
  EXPECT_EQ(pixels, std::vector<unsigned char>(2 * 2 * 3, 7));
  EXPECT_EQ(filterhost_last_result(asC(host.get())), FILTERHOST_NOT_FOUND);
  EXPECT_NE(std::string(filterhost_last_error(asC(host.get()))).find("could not be loaded"), std::string::npos)
      << filterhost_last_error(asC(host.get()));
}

}  // namespace
}  // namespace catalogtest
