// The tool, the library and both workers installed in a folder whose name is outside the ANSI
// code page (Cyrillic and Japanese), and in one whose path is over 260 characters: isolated
// 64-bit and 32-bit runs from there give the filter's bytes, and so does a batch whose workers
// are copies of the tool started from there. The workers are found beside the library, or are
// the tool's own executable, and are started by their wide paths.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CliProcess.h"
#include "filterhost/filterhost_c.h"
#include "support/TestSupport.h"

namespace {

struct InstallCase {
  const char* what;
  std::string below;  // the install folder below a scratch folder, UTF-8
};

void PrintTo(const InstallCase& row, std::ostream* out) { *out << row.what; }

// Twelve levels of 30 characters: a path of well over 260 characters, with non-ANSI names too.
std::string longFolder() {
  std::string path;
  for (int level = 0; level < 12; ++level) {
    path +=
        "\\level-" + std::to_string(level) + "-\xd0\xb4\xd0\xbb\xd0\xb8\xd0\xbd\xd0\xbd\xd1\x8b\xd0\xb9-padding-abc";
  }
  return path.substr(1);
}

const InstallCase cases[] = {
    // "Фильтры フィルター"
    {"Cyrillic and Japanese",
     "\xd0\xa4\xd0\xb8\xd0\xbb\xd1\x8c\xd1\x82\xd1\x80\xd1\x8b "
     "\xe3\x83\x95\xe3\x82\xa3\xe3\x83\xab\xe3\x82\xbf\xe3\x83\xbc"},
    {"Over 260 characters", longFolder()},
};

// A path the platform's calls take at any length.
std::wstring extended(const std::string& path) { return L"\\\\?\\" + cli::widen(path); }

bool makeFolders(const std::string& path) {
  for (size_t at = path.find('\\', 3);; at = path.find('\\', at + 1)) {
    const std::string part = at == std::string::npos ? path : path.substr(0, at);
    if (!CreateDirectoryW(extended(part).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    if (at == std::string::npos) return true;
  }
}

bool copyInto(const std::string& from, const std::string& folder, const std::string& name) {
  return CopyFileW(cli::widen(from).c_str(), extended(folder + "\\" + name).c_str(), FALSE) != 0;
}

// The path in its short form when it is too long to start a program by (what a shell does then).
std::string startable(const std::string& path) {
  const std::wstring wide = cli::widen(path);
  if (wide.size() < MAX_PATH) return path;
  wchar_t shorter[MAX_PATH] = {};
  const DWORD length = GetShortPathNameW(wide.c_str(), shorter, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return path;
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, shorter, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, shorter, static_cast<int>(length), narrow.data(), bytes, nullptr, nullptr);
  return narrow;
}

// The installed copy of the library, loaded in this process by its full path beside the one the
// test links: its workers are looked for beside it, at that path.
class InstalledLibrary {
 public:
  explicit InstalledLibrary(const std::string& path) : module_(LoadLibraryW(cli::widen(path).c_str())) {}
  ~InstalledLibrary() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  bool loaded() const { return module_ != nullptr; }
  template <class Function>
  Function* get(const char* name, Function* /*shape*/) const {
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }

 private:
  HMODULE module_;
};

#define INSTALLED(library, function) (library).get(#function, &function)

// Inverts 7 x 9 pixels out of process with the installed library; empty on success, else why not.
std::string runInstalled(const InstalledLibrary& library, const std::string& plugins) {
  auto* create = INSTALLED(library, filterhost_create);
  auto* destroy = INSTALLED(library, filterhost_destroy);
  auto* isolate = INSTALLED(library, filterhost_set_isolation);
  auto* load = INSTALLED(library, filterhost_load_filters);
  auto* count = INSTALLED(library, filterhost_filter_count);
  auto* nameAt = INSTALLED(library, filterhost_filter_name_at);
  auto* select = INSTALLED(library, filterhost_select_filter);
  auto* reapply = INSTALLED(library, filterhost_reapply);
  auto* lastError = INSTALLED(library, filterhost_last_error);
  if (!create || !destroy || !isolate || !load || !count || !nameAt || !select || !reapply || !lastError) {
    return "an export is missing";
  }
  filterhost_host* host = create();
  isolate(host, FILTERHOST_ISOLATION_OUT_OF_PROCESS);
  load(host, plugins.c_str());
  std::string failure = count(host) == 1 && std::string(nameAt(host, 0)) == "Invert" ? "" : "Invert not found";
  std::vector<unsigned char> pixels(7 * 9 * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 5 + 1);
  const std::vector<unsigned char> original = pixels;
  filterhost_image image{static_cast<int>(pixels.size()), 7, 9, pixels.data()};
  if (failure.empty() && (select(host, 0) != 1 || reapply(host, &image) != 1)) failure = lastError(host);
  for (size_t b = 0; failure.empty() && b < pixels.size(); ++b) {
    if (pixels[b] != 255 - original[b]) failure = "wrong byte " + std::to_string(b);
  }
  destroy(host);
  return failure;
}

class InstallFolder : public ::testing::TestWithParam<InstallCase> {};

TEST_P(InstallFolder, IsolatedAndThirtyTwoBitRunsWorkFromThere) {
  const std::string scratch = testsupport::scratchFolder("install");
  const std::string root = scratch + "\\" + GetParam().below;
  if (GetParam().below.size() > 260) {
    ASSERT_GT(root.size(), 300u);
  }
  const std::string bin = root + "\\bin";
  ASSERT_TRUE(makeFolders(bin));
  const std::string built = testsupport::binFolder();
  for (const char* file : {"apply-filter.exe", "filterhost.dll", "filterhost-worker.exe"}) {
    ASSERT_TRUE(copyInto(built + "\\" + file, bin, file)) << file;
  }
  const std::string buildRoot = built.substr(0, built.find_last_of("\\/"));
  std::vector<std::pair<int, std::string>> pluginFolders = {{64, buildRoot + "\\plugins"}};
  if (GetFileAttributesW(cli::widen(built + "\\filterhost-worker32.exe").c_str()) != INVALID_FILE_ATTRIBUTES) {
    ASSERT_TRUE(copyInto(built + "\\filterhost-worker32.exe", bin, "filterhost-worker32.exe"));
    pluginFolders.push_back({32, buildRoot + "\\worker32\\plugins"});
  }
  // The images stay in the plain scratch folder, which the test's own image files reach.
  const std::string input = scratch + "\\in.png";
  const cli::Image picture = cli::patternImage(9, 7, 3);
  ASSERT_TRUE(cli::writeImage(input, picture));
  for (const auto& [bits, from] : pluginFolders) {
    SCOPED_TRACE(std::to_string(bits) + "-bit");
    const std::string plugins = root + "\\plugins" + std::to_string(bits);
    ASSERT_TRUE(makeFolders(plugins));
    ASSERT_TRUE(copyInto(from + "\\Invert.8bf", plugins, "Invert.8bf"));
    const std::string output = scratch + "\\out" + std::to_string(bits) + ".png";
    const InstalledLibrary library(bin + "\\filterhost.dll");
    ASSERT_TRUE(library.loaded());
    EXPECT_EQ(runInstalled(library, plugins), "");
    const cli::Outcome outcome = cli::runProgram(
        startable(bin + "\\apply-filter.exe"),
        {"run", "--isolate", "--quiet", "--plugins", plugins, "--filter", "Invert", input, "--out", output});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    const cli::Image result = cli::readImage(output);
    ASSERT_EQ(result.pixels.size(), picture.pixels.size());
    for (size_t b = 0; b < picture.pixels.size(); ++b) ASSERT_EQ(result.pixels[b], 255 - picture.pixels[b]) << b;

    // A batch of two images in two worker processes of the tool, each running the filter in its
    // own filter worker.
    const std::string second = scratch + "\\second" + std::to_string(bits) + ".png";
    ASSERT_TRUE(cli::writeImage(second, picture));
    const std::string batch = scratch + "\\batch" + std::to_string(bits);
    const cli::Outcome batched = cli::runProgram(startable(bin + "\\apply-filter.exe"),
                                                 {"run", "--isolate", "--quiet", "--plugins", plugins, "--filter",
                                                  "Invert", input, second, "--out", batch + "\\", "--jobs", "2"});
    ASSERT_EQ(batched.exitCode, 0) << batched.err;
    for (const std::string& written : {batch + "\\in.png", batch + "\\second" + std::to_string(bits) + ".png"}) {
      const cli::Image filtered = cli::readImage(written);
      ASSERT_EQ(filtered.pixels.size(), picture.pixels.size()) << written;
      for (size_t b = 0; b < picture.pixels.size(); ++b)
        ASSERT_EQ(filtered.pixels[b], 255 - picture.pixels[b]) << written << " byte " << b;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, InstallFolder, ::testing::ValuesIn(cases), [](const auto& info) {
  std::string name;
  for (const char* c = info.param.what; *c != '\0'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  }
  return name;
});

}  // namespace
