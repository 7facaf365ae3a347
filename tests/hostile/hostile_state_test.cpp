// Hostile plug-ins against the real DLL: tiles and previews asked for in parameters, parameter
// blocks resized to any size or disposed of before a getState, handles disposed of twice, and
// imageMode, planes and imageSize rewritten mid-run. Each run's output is checked.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filterhost/filterhost_c.h"
#include "hostile/fixtures/HostileObservations.h"
#include "interface/PluginTypes.h"
#include "support/TestSupport.h"

namespace {

constexpr int imageRows = 5;
constexpr int imageColumns = 4;
constexpr int imageBytes = imageRows * imageColumns * 3;

struct HostCloser {
  void operator()(filterhost_host* host) const { filterhost_destroy(host); }
};
using Host = std::unique_ptr<filterhost_host, HostCloser>;

// A saved blob with its fields at hand.
struct Blob {
  std::vector<uint8_t> bytes;
  int32_t int32At(size_t offset) const {
    int32_t value = 0;
    std::memcpy(&value, &bytes[offset], 4);
    return value;
  }
  int32_t parameterLength() const { return int32At(4); }
  std::vector<uint8_t> parameters() const { return {bytes.begin() + 8, bytes.begin() + 8 + parameterLength()}; }
  // A fresh savedInstanceId, so that no earlier restore answers for this blob.
  void rekey(int32_t key) { std::memcpy(&bytes[bytes.size() - 4], &key, 4); }
};

// The bytes the fixture writes into each block it makes: i * 3 + 1.
std::vector<uint8_t> blockPattern(int32_t size) {
  std::vector<uint8_t> pattern(static_cast<size_t>(size));
  for (int32_t i = 0; i < size; ++i) pattern[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 3 + 1);
  return pattern;
}

class HostileState : public ::testing::Test {
 protected:
  void SetUp() override {
    host.reset(filterhost_create());
    filterhost_unload_filters(host.get());
    filterhost_load_filters(host.get(), testsupport::fixtureFolder("hostile").c_str());
    for (int i = 0; i < imageBytes; ++i) input[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 11 + 3);
  }
  void TearDown() override {
    filterhost_unload_filters(host.get());
    if (module != nullptr) FreeLibrary(module);
  }

  void select(filterhost_host* on, const char* name) {
    int found = -1;
    for (int i = 0; i < filterhost_filter_count(on); ++i) {
      if (std::strcmp(filterhost_filter_name_at(on, i), name) == 0) found = i;
    }
    ASSERT_GE(found, 0) << name << " was not catalogued";
    modulePath = filterhost_filter_module_at(on, found);
    ASSERT_EQ(filterhost_select_filter(on, found), 1);
    // A reference of the test's own, so that the fixture's exports and settings are there
    // before the first run loads an instance and after the last one is unloaded.
    if (module == nullptr) module = LoadLibraryA(modulePath.c_str());
    ASSERT_NE(module, nullptr);
    exported<void (*)()>("HostileReset")();
  }

  // Runs the held filter over the test image; the output must be the inverted input.
  void runInverts(filterhost_host* on) {
    std::vector<uint8_t> pixels = input;
    filterhost_image image{imageBytes, imageRows, imageColumns, pixels.data()};
    ASSERT_EQ(filterhost_reapply(on, &image), 1);
    for (int i = 0; i < imageBytes; ++i) {
      ASSERT_EQ(pixels[static_cast<size_t>(i)], 255 - input[static_cast<size_t>(i)]) << "byte " << i;
    }
  }

  Blob save(filterhost_host* on) {
    unsigned char* blob = nullptr;
    int size = 0;
    filterhost_get_state(on, &blob, &size);
    Blob saved;
    if (blob != nullptr) saved.bytes.assign(blob, blob + size);
    filterhost_free_state(blob);
    return saved;
  }

  // The fixture's exports, through the test's reference to its module.
  template <typename F>
  F exported(const char* name) {
    auto procedure = module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
    if (procedure == nullptr) ADD_FAILURE() << "no export " << name;
    return procedure;
  }
  const hostile::Observations& observed() { return *exported<const hostile::Observations* (*)()>("HostileObserved")(); }

  Host host;
  std::string modulePath;
  HMODULE module = nullptr;
  std::vector<uint8_t> input = std::vector<uint8_t>(imageBytes);
};

// A restore calls no plug-in code: a plug-in that would ask for tiles and paint a preview in
// selector 1 gets no chance to, and the run after the restore replays its settings.
TEST_F(HostileState, RestoreCallsNothingAndItsRunReplays) {
  ASSERT_NO_FATAL_FAILURE(select(host.get(), "Restore Prober"));
  ASSERT_NO_FATAL_FAILURE(runInverts(host.get()));
  exported<void (*)()>("HostileReset")();
  Blob blob = save(host.get());
  ASSERT_FALSE(blob.bytes.empty());
  blob.rekey(424242);

  Host restored(filterhost_create());
  ASSERT_EQ(filterhost_set_state(restored.get(), blob.bytes.data()), 0);
  EXPECT_EQ(observed().restoreParametersCalls, 0);
  ASSERT_NO_FATAL_FAILURE(runInverts(restored.get()));
  EXPECT_EQ(observed().runParametersCalls, 0) << "the replay run sent parameters";
}

// In selector 1 of a run, by contrast, the run is current and the request is served.
TEST_F(HostileState, TilesAskedForInARunsParametersSelectorAreServed) {
  ASSERT_NO_FATAL_FAILURE(select(host.get(), "Restore Prober"));
  ASSERT_NO_FATAL_FAILURE(runInverts(host.get()));
  EXPECT_EQ(observed().runAdvanceResult, 0);
}

// A block resized by its plug-in to any size, down to nothing, is saved in exactly its bytes,
// and the blob restores into a new instance that runs.
class BlockSizes : public HostileState, public ::testing::WithParamInterface<int32_t> {};

TEST_P(BlockSizes, SavedAsTheBlockIsNowAndRestored) {
  const int32_t size = GetParam();
  ASSERT_NO_FATAL_FAILURE(select(host.get(), "Block Sizer"));
  exported<void (*)(int32_t)>("HostileSetBlockSize")(size);
  ASSERT_NO_FATAL_FAILURE(runInverts(host.get()));

  Blob blob = save(host.get());
  ASSERT_FALSE(blob.bytes.empty());
  ASSERT_EQ(blob.parameterLength(), size);
  EXPECT_EQ(blob.parameters(), blockPattern(size));

  blob.rekey(500000 + size);
  Host restored(filterhost_create());
  ASSERT_EQ(filterhost_set_state(restored.get(), blob.bytes.data()), 0);
  ASSERT_NO_FATAL_FAILURE(runInverts(restored.get()));
  const Blob again = save(restored.get());
  ASSERT_EQ(again.parameterLength(), size);
  EXPECT_EQ(again.parameters(), blockPattern(size));
}

INSTANTIATE_TEST_SUITE_P(ZeroToFourHundred, BlockSizes, ::testing::Values(0, 1, 50, 99, 100, 101, 400));

// Handles the plug-in disposed of: a second dispose, a size, a resize or a lock of a dead
// handle does nothing, and a parameter block disposed of before getState is saved as no bytes.
TEST_F(HostileState, HandleDisposedTwiceIsIgnoredAfterwards) {
  ASSERT_NO_FATAL_FAILURE(select(host.get(), "Handle Abuser"));
  exported<void (*)(int32_t)>("HostileSetHandleCase")(hostile::disposeTwice);
  ASSERT_NO_FATAL_FAILURE(runInverts(host.get()));
  const hostile::Observations& seen = observed();
  EXPECT_EQ(seen.sizeAfterDispose, 0);
  EXPECT_EQ(seen.setSizeAfterDispose, nilHandleErr);
  EXPECT_EQ(seen.lockAfterDisposeWasNull, 1);
  ASSERT_NO_FATAL_FAILURE(runInverts(host.get()));
}

TEST_F(HostileState, ParameterBlockDisposedAndClearedIsAskedForAgain) {
  ASSERT_NO_FATAL_FAILURE(select(host.get(), "Handle Abuser"));
  exported<void (*)(int32_t)>("HostileSetHandleCase")(hostile::disposeParameters);
  ASSERT_NO_FATAL_FAILURE(runInverts(host.get()));
  EXPECT_EQ(save(host.get()).parameterLength(), 0);
  ASSERT_NO_FATAL_FAILURE(runInverts(host.get()));
  EXPECT_EQ(observed().runParametersCalls, 2) << "a cleared block is made again at the next run";
}

TEST_F(HostileState, ParameterBlockDisposedButStillNamedIsSavedAsNoBytes) {
  ASSERT_NO_FATAL_FAILURE(select(host.get(), "Handle Abuser"));
  exported<void (*)(int32_t)>("HostileSetHandleCase")(hostile::staleParameters);
  ASSERT_NO_FATAL_FAILURE(runInverts(host.get()));
  // The host tells the dead handle by its cleared mark and reads nothing through it.
  const Blob blob = save(host.get());
  ASSERT_FALSE(blob.bytes.empty());
  EXPECT_EQ(blob.parameterLength(), 0);
  // The field still names a block, so the next run skips selector 1 and still completes.
  ASSERT_NO_FATAL_FAILURE(runInverts(host.get()));
  EXPECT_EQ(observed().runParametersCalls, 1);
}

// imageMode, planes and imageSize rewritten after the start check change nothing for the rest
// of the run, and the next run's set-up restores them.
TEST_F(HostileState, ModePlanesAndSizeRewrittenMidRunLeaveTheRunAsSetUp) {
  ASSERT_NO_FATAL_FAILURE(select(host.get(), "Mode Changer"));
  ASSERT_NO_FATAL_FAILURE(runInverts(host.get()));
  ASSERT_NO_FATAL_FAILURE(runInverts(host.get()));
}

}  // namespace
