// The published plug-ins never write into their input. In this process a plug-in that takes the
// image in its own form reads the application's rows in place, so a write into inData would
// change them even when the run then fails: every 64-bit peer that runs without a dialog runs
// here on an image whose pages are read-only, and the first write into them is traced to the
// module that made it. The library's own write of the result comes after the plug-in's last
// call, and is the first one when the plug-in wrote nothing; a fixture that writes its input
// shows that the watch sees such a write.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>
#include <vector>

#include "PeerSupport.h"
#include "support/TestSupport.h"

namespace {

constexpr int kRows = 192, kColumns = 256;  // 147 KiB of packed RGB: many whole pages

struct Watch {
  uint8_t* pixels = nullptr;
  size_t bytes = 0;
  std::atomic<int> writes{0};
  char writer[MAX_PATH] = {};  // the module of the first write
};
Watch watch;

// The first write into the image: note its module, give the pages back their access, go on.
LONG CALLBACK firstWrite(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record->NumberParameters < 2 ||
      record->ExceptionInformation[0] != 1)
    return EXCEPTION_CONTINUE_SEARCH;
  const auto at = static_cast<uintptr_t>(record->ExceptionInformation[1]);
  const auto begin = reinterpret_cast<uintptr_t>(watch.pixels);
  if (at < begin || at >= begin + watch.bytes) return EXCEPTION_CONTINUE_SEARCH;
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     static_cast<const char*>(record->ExceptionAddress), &module);
  if (module == nullptr || GetModuleFileNameA(module, watch.writer, MAX_PATH) == 0)
    lstrcpyA(watch.writer, "(no module)");
  watch.writes.fetch_add(1);
  DWORD old = 0;
  VirtualProtect(watch.pixels, watch.bytes, PAGE_READWRITE, &old);
  return EXCEPTION_CONTINUE_EXECUTION;
}

const char* const silentModules[] = {
    "foundry17_64.8bf",
    "foundry17_64_o.8bf",
    "foundry17_64_op2.8bf",
    "foundry17_64_op3.8bf",
    "foundry17_64_op4.8bf",
    "foundry17_64_op5.8bf",
    "foundry17_64_op6.8bf",
    "foundry17_64_op7.8bf",
    "foundry17_64_p.8bf",
    "Obfusc_8__ver_1.7.0.23__64_bit_built_by_32_bit.8bf",
    "Obfusc_8__ver_1.7.0.23__64_bit_built_by_64_bit.8bf",
    "Obfusc_8__ver_1.7.0.24-wip__64_bit_built_by_32_bit.8bf",
    "Obfusc_8__ver_1.7.0.24-wip__64_bit_built_by_64_bit.8bf",
};

class PeerInput : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { FILTERHOST_REQUIRE_PEERS(64); }
};

struct Outcome {
  bool applied = false;
  bool changed = false;
  int writes = 0;
  std::string writer;  // lower case
};

// Runs, in this process and on a watched image, the filter of module (or named filterName) in folder.
Outcome runWatched(const std::string& folder, const std::string& module, const char* filterName) {
  Outcome outcome;
  filterhost_host* host = filterhost_create();
  if (host == nullptr) return outcome;
  filterhost_set_isolation(host, FILTERHOST_ISOLATION_IN_PROCESS);
  filterhost_unload_filters(host);
  filterhost_load_filters(host, folder.c_str());
  int index = -1;
  if (!module.empty()) index = peers::indexOfModule(host, module);
  for (int i = 0; filterName != nullptr && i < filterhost_filter_count(host); ++i)
    if (std::string(filterhost_filter_name_at(host, i)) == filterName) index = i;
  watch.bytes = static_cast<size_t>(kRows) * kColumns * 3;
  watch.pixels = static_cast<uint8_t*>(VirtualAlloc(nullptr, watch.bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (index < 0 || filterhost_select_filter(host, index) != 1 || watch.pixels == nullptr) {
    ADD_FAILURE() << "no filter to run";
    filterhost_destroy(host);
    return outcome;
  }
  for (size_t i = 0; i < watch.bytes; ++i) watch.pixels[i] = static_cast<uint8_t>(i * 37 + i / 251);
  const std::vector<uint8_t> before(watch.pixels, watch.pixels + watch.bytes);
  watch.writes = 0;
  watch.writer[0] = '\0';
  DWORD old = 0;
  VirtualProtect(watch.pixels, watch.bytes, PAGE_READONLY, &old);
  void* handler = AddVectoredExceptionHandler(1, firstWrite);
  filterhost_image_description image{};
  image.width = kColumns;
  image.height = kRows;
  image.rowBytes = kColumns * 3;
  image.layout = FILTERHOST_LAYOUT_RGB;
  image.bitsPerChannel = 8;
  image.pixels = watch.pixels;
  outcome.applied = filterhost_reapply_image(host, &image, nullptr) == 1;
  if (handler != nullptr) RemoveVectoredExceptionHandler(handler);
  VirtualProtect(watch.pixels, watch.bytes, PAGE_READWRITE, &old);
  outcome.changed = !std::equal(before.begin(), before.end(), watch.pixels);
  VirtualFree(watch.pixels, 0, MEM_RELEASE);
  filterhost_destroy(host);
  outcome.writes = watch.writes.load();
  outcome.writer = watch.writer;
  std::transform(outcome.writer.begin(), outcome.writer.end(), outcome.writer.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return outcome;
}

TEST_P(PeerInput, IsNeverWrittenByThePlugIn) {
  const Outcome outcome = runWatched(peers::folder(), GetParam(), nullptr);
  EXPECT_TRUE(outcome.applied);
  // The filter changed the image, so the library wrote it, and that write was the first.
  ASSERT_TRUE(outcome.changed) << "the filter changed nothing, so the test would prove nothing";
  ASSERT_EQ(outcome.writes, 1);
  EXPECT_EQ(outcome.writer.find(".8bf"), std::string::npos) << "first written by " << outcome.writer;
}

// The watch itself: a fixture that writes into its inData is caught in the act.
TEST(PeerInputWatch, CatchesAPlugInThatWritesItsInput) {
  const Outcome outcome = runWatched(testsupport::fixtureFolder("tiles"), "", "In Data Writer");
  EXPECT_TRUE(outcome.applied);
  ASSERT_EQ(outcome.writes, 1);
  EXPECT_NE(outcome.writer.find("tiles_destination.8bf"), std::string::npos) << outcome.writer;
}

INSTANTIATE_TEST_SUITE_P(Peers, PeerInput, ::testing::ValuesIn(silentModules), [](const auto& info) {
  std::string name = info.param;
  name = name.substr(0, name.find(".8bf"));
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
});

}  // namespace
