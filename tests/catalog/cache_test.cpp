// The catalog cache named by the application: a second scan of unchanged files opens none of
// them, a changed file is read again, and a damaged cache is ignored and rewritten, never trusted.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>

#include "catalog/CatalogView.h"
#include "support/TestSupport.h"

namespace catalogtest {
namespace {

// Scans a scratch folder of copied modules with and without a cache file and expects the same
// entries and refusals both ways. An uncached scan usually supplies the expected result. To show
// that a result came from the cache, tests hold the modules open exclusively, which makes reading
// them fail, and scan again. Other tests change the folder or the cache file between two scans and
// check what is read anew or rewritten. Each holds its files until the end of its scope, so
// uncached reference scans have to come before the holds.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so the file is flushed and closed when the statement ends, before the
// next scan reads it.
void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Holds a file open with no sharing: whoever else opens it meanwhile fails.
class ExclusiveOpen {
 public:
  // Share mode 0 also makes this open fail if someone else has the file open, so tests ask held()
  // before they draw conclusions from a hold.
  explicit ExclusiveOpen(const std::string& path)
      : file_(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~ExclusiveOpen() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }
  bool held() const { return file_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE file_;
};

// Gives each test its own host, a folder of three modules and a cache path. Unscanned at first,
// the cache file comes into being with the first scan that names it.
class CatalogCache : public testing::Test {
 protected:
  void SetUp() override {
    freshCatalog(host.get());
    folder = testsupport::scratchFolder("cache");
    // The three copies cover the kinds of result a cache has to keep: a module with one filter,
    // one with three, and one that is refused.
    EXPECT_TRUE(testsupport::copyFile(caseModule("accepted"), folder + "\\blur.8bf"));
    EXPECT_TRUE(testsupport::copyFile(caseModule("several"), folder + "\\three.8bf"));
    EXPECT_TRUE(testsupport::copyFile(caseModule("host"), folder + "\\refused.8bf"));
    // The cache lies in a folder of its own, outside the one being scanned.
    cachePath = testsupport::scratchFolder("cache-file") + "\\catalog.cache";
  }

  // One scan into a fresh catalog: its entries and its refusals.
  std::pair<std::vector<Entry>, std::vector<std::string>> scan(const char* cache) {
    // Scans append to the catalog, so without this the entries of an earlier scan would be counted
    // again.
    freshCatalog(host.get());
    FilterScanOptions options = {};
    // A null path means a scan without a cache.
    options.cachePath = cache;
    host->loadFilters(folder.c_str(), options);
    std::vector<std::string> refusals;
    // Path and reason are joined into one text, so comparing two scans also compares why a module
    // was refused.
    for (int i = 0; i < host->refusedModuleCount(); ++i)
      refusals.push_back(std::string(host->refusedModulePath(i)) + ": " + host->refusedModuleReason(i));
    return {entries(host.get()), refusals};
  }

  testsupport::HostPtr host = testsupport::newHost();
  std::string folder;
  std::string cachePath;
};

TEST_F(CatalogCache, SecondScanOfUnchangedFilesOpensNone) {
  const auto uncached = scan(nullptr);
  // One filter from blur.8bf and three from three.8bf; refused.8bf gives the single refusal.
  ASSERT_EQ(uncached.first.size(), 4u);
  ASSERT_EQ(uncached.second.size(), 1u);
  // No cache file exists yet, so this scan reads the modules and writes the file that the next one
  // uses.
  EXPECT_EQ(scan(cachePath.c_str()), uncached);
  ASSERT_FALSE(readAll(cachePath).empty());
  // With every module held open exclusively, only the cache can give the same catalog.
  ExclusiveOpen a(folder + "\\blur.8bf"), b(folder + "\\three.8bf"), c(folder + "\\refused.8bf");
  ASSERT_TRUE(a.held() && b.held() && c.held());
  EXPECT_EQ(scan(cachePath.c_str()), uncached);
  // Without the cache the same scan cannot read them: the holds are real.
  EXPECT_EQ(scan(nullptr).first, std::vector<Entry>{});
}

// The cache file's last write time set back to a mark, or read; a rewrite replaces the mark.
uint64_t writeTime(const std::string& path, bool setMark) {
  // Asks for access to the attributes alone, which is enough to read and set times. A file that
  // cannot be opened gives 0, which the caller checks for.
  HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  FILETIME time = {0x12345678, 0x01B00000};
  if (setMark) SetFileTime(file, nullptr, nullptr, &time);
  // Read back after setting, so the returned mark is the time as the file system stored it and
  // later comparisons are exact.
  GetFileTime(file, nullptr, nullptr, &time);
  CloseHandle(file);
  return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

// Equal contents alone would not show that the file was left alone, since a rewrite could produce
// the same bytes. The time mark tells the two apart.
TEST_F(CatalogCache, UnchangedScanLeavesTheFileAlone) {
  scan(cachePath.c_str());
  const std::string first = readAll(cachePath);
  const uint64_t mark = writeTime(cachePath, true);
  ASSERT_NE(mark, 0u);
  scan(cachePath.c_str());
  EXPECT_EQ(writeTime(cachePath, false), mark);
  EXPECT_EQ(readAll(cachePath), first);
  // A changed folder does rewrite it.
  ASSERT_TRUE(DeleteFileA((folder + "\\three.8bf").c_str()));
  scan(cachePath.c_str());
  EXPECT_NE(writeTime(cachePath, false), mark);
}

TEST_F(CatalogCache, ChangedFileIsReadAgain) {
  scan(cachePath.c_str());
  // Same name, other contents and size; then same size, other time.
  ASSERT_TRUE(testsupport::copyFile(caseModule("several"), folder + "\\blur.8bf"));
  auto [found, refusals] = scan(cachePath.c_str());
  // blur.8bf had one filter when it was cached. Three entries under its path show that the new
  // contents were read.
  EXPECT_EQ(
      std::count_if(found.begin(), found.end(), [&](const Entry& e) { return e.modulePath == folder + "\\blur.8bf"; }),
      3);

  HANDLE file = CreateFileA((folder + "\\refused.8bf").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME written;
  GetFileTime(file, nullptr, nullptr, &written);
  // File times count in steps of 100 nanoseconds, so 10,000,000 steps make a second. Size and
  // contents stay as they were.
  written.dwLowDateTime += 10000000;  // one second later
  SetFileTime(file, nullptr, nullptr, &written);
  // This handle shares nothing, so it must be closed before the exclusive open below can succeed.
  CloseHandle(file);
  ExclusiveOpen hold(folder + "\\refused.8bf");
  const auto held = scan(cachePath.c_str());
  ASSERT_EQ(held.second.size(), 1u);
  // The cached record holds the old reason for the refusal. A reason of "cannot be read" shows
  // that the scan went to the file because its time had changed, and met the hold.
  EXPECT_NE(held.second[0].find("cannot be read"), std::string::npos) << held.second[0];
}

TEST_F(CatalogCache, RemovedAndAddedFilesFollowTheFolder) {
  scan(cachePath.c_str());
  ASSERT_TRUE(DeleteFileA((folder + "\\three.8bf").c_str()));
  ASSERT_TRUE(testsupport::copyFile(caseModule("accepted"), folder + "\\new.8bf"));
  const auto uncached = scan(nullptr);
  EXPECT_EQ(scan(cachePath.c_str()), uncached);
  // The scan before this one had to take in the removal and the addition; this one starts from the
  // cache it left.
  EXPECT_EQ(scan(cachePath.c_str()), uncached);
}

TEST_F(CatalogCache, EntriesOfAnotherFolderAreKept) {
  scan(cachePath.c_str());
  const std::string other = folder;
  // scan() reads the folder member, so switching it sends the next scan elsewhere with the same
  // cache file.
  folder = testsupport::scratchFolder("cache-other");
  ASSERT_TRUE(testsupport::copyFile(caseModule("accepted"), folder + "\\other.8bf"));
  scan(cachePath.c_str());
  folder = other;
  const auto uncached = scan(nullptr);
  ExclusiveOpen a(folder + "\\blur.8bf"), b(folder + "\\three.8bf"), c(folder + "\\refused.8bf");
  // With the first folder's modules held, this can succeed only if their records survived the scan
  // of the other folder.
  EXPECT_EQ(scan(cachePath.c_str()), uncached);
}

// A scan of the folder alone keeps what a recursive scan found in its sub-folders.
TEST_F(CatalogCache, PlainScanKeepsTheSubFoldersOfARecursiveOne) {
  ASSERT_TRUE(CreateDirectoryA((folder + "\\sub").c_str(), nullptr));
  ASSERT_TRUE(testsupport::copyFile(caseModule("accepted"), folder + "\\sub\\inner.8bf"));
  FilterScanOptions recursive = {};
  recursive.recursive = true;
  recursive.cachePath = cachePath.c_str();
  host->loadFilters(folder.c_str(), recursive);
  const std::vector<Entry> all = entries(host.get());
  // The four entries of the top folder and one from sub.
  ASSERT_EQ(all.size(), 5u);
  scan(cachePath.c_str());
  // Only the inner module is held: its record is the one the plain scan might have dropped.
  ExclusiveOpen inner(folder + "\\sub\\inner.8bf");
  freshCatalog(host.get());
  host->loadFilters(folder.c_str(), recursive);
  EXPECT_EQ(entries(host.get()), all);
}

// 32-bit modules, listed for the 32-bit worker, come from the cache as they are: with their
// address size, and without opening them.
TEST_F(CatalogCache, ThirtyTwoBitModulesComeFromTheCacheToo) {
  FILTERHOST_REQUIRE_PEERS(32);
  const std::string published = testsupport::peersFolder(32) + "\\foundry17_32.8bf";
  ASSERT_TRUE(testsupport::copyFile(published, folder + "\\old32.8bf"));
  const auto uncached = scan(nullptr);
  // Looks a module up by its path and gives its address size, or 0 if it is not listed, which
  // matches neither 32 nor 64.
  auto bitsOf = [&](const std::string& module) {
    for (int i = 0; i < filterhost_filter_count(asC(host.get())); ++i)
      if (filterhost_filter_module_at(asC(host.get()), i) == module)
        return filterhost_filter_address_bits_at(asC(host.get()), i);
    return 0;
  };
  ASSERT_EQ(uncached.first.size(), 5u);
  scan(cachePath.c_str());
  ExclusiveOpen a(folder + "\\blur.8bf"), b(folder + "\\three.8bf"), c(folder + "\\refused.8bf"),
      d(folder + "\\old32.8bf");
  freshCatalog(host.get());
  FilterScanOptions options = {};
  options.cachePath = cachePath.c_str();
  host->loadFilters(folder.c_str(), options);
  EXPECT_EQ(entries(host.get()), uncached.first);
  EXPECT_EQ(bitsOf(folder + "\\old32.8bf"), 32);
  EXPECT_EQ(bitsOf(folder + "\\blur.8bf"), 64);
}

// One way to spoil a cache file. apply is a plain function pointer, so the lambdas in the table
// cannot capture anything.
struct Damage {
  const char* what;
  std::string (*apply)(std::string);
};
// GoogleTest finds this by its name and prints the description in failure messages instead of the
// raw bytes of the struct.
void PrintTo(const Damage& c, std::ostream* out) { *out << c.what; }

class DamagedCacheFile : public CatalogCache, public testing::WithParamInterface<Damage> {};

TEST_P(DamagedCacheFile, IsIgnoredAndRewritten) {
  const auto uncached = scan(nullptr);
  scan(cachePath.c_str());
  const std::string good = readAll(cachePath);
  // Guards the table's edits: with more than 64 bytes, the cut at 16 really shortens the file and
  // the fixed offset 4 lies inside it.
  ASSERT_GT(good.size(), 64u);
  writeAll(cachePath, GetParam().apply(good));
  // Damage must not show in the result: the scan gives what it would give with no cache at all.
  EXPECT_EQ(scan(cachePath.c_str()), uncached);
  EXPECT_EQ(readAll(cachePath), good);  // rewritten whole
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedCacheFile,
    testing::Values(Damage{"empty", [](std::string) { return std::string(); }},
                    Damage{"cut in the header", [](std::string s) { return s.substr(0, 16); }},
                    Damage{"cut in the last module", [](std::string s) { return s.substr(0, s.size() - 3); }},
                    Damage{"a name changed",
                           [](std::string s) {
                             // The name keeps its length and stays readable, so this damage cannot
                             // be noticed from sizes alone.
                             const size_t at = s.find("Blur More");
                             s[at] = 'S';
                             return s;
                           }},
                    Damage{"size field changed",
                           [](std::string s) {
                             // "blur.8bf" has eight characters, so at + 8 is the first byte behind
                             // the path. Flipping its lowest bit is certain to change the value.
                             const size_t at = s.find("blur.8bf") + 8;  // the module's size follows its path
                             s[at] ^= 1;
                             return s;
                           }},
                    Damage{"another format version", [](std::string s) { return s[4] = 9, s; }},
                    Damage{"not a cache", [](std::string s) { return std::string(s.size(), 'x'); }}),
    [](const testing::TestParamInfo<Damage>& info) {
      // Test names may hold letters, digits and underscores, so "cut in the header" becomes
      // "cut_in_the_header".
      std::string name;
      for (const char* c = info.param.what; *c; ++c)
        name.push_back(std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_');
      return name;
    });

TEST_F(CatalogCache, UnwritableCacheStillScans) {
  const auto uncached = scan(nullptr);
  // The parent folders do not exist, so the file cannot be created. The scan must still give its
  // full result, and must not create the path either.
  const std::string nowhere = folder + "\\no\\such\\folder\\catalog.cache";
  EXPECT_EQ(scan(nowhere.c_str()), uncached);
  EXPECT_EQ(GetFileAttributesA(nowhere.c_str()), INVALID_FILE_ATTRIBUTES);
  // A folder where the file should be: not read, not replaced.
  ASSERT_TRUE(CreateDirectoryA((folder + "\\dir.cache").c_str(), nullptr));
  EXPECT_EQ(scan((folder + "\\dir.cache").c_str()), uncached);
}

}  // namespace
}  // namespace catalogtest
