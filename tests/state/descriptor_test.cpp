// Scripting parameters through the real DLL: a filter that keeps its settings only in
// descriptors gets them played back on every later run, in a saved state's extension, and after
// a restore, every value kind and a nested object intact.
#include <gtest/gtest.h>

#include <cstring>

#include "DescriptorKeeper.h"
#include "StateSupport.h"

using namespace statetest;
using namespace testsupport;

namespace {

// The keeper module held loaded by the test, so that its log is the one the host's instances use.
class Keeper {
 public:
  Keeper() : module_(LoadLibraryA((folder() + "\\keeper.8bf").c_str())) {
    auto access =
        module_
            ? reinterpret_cast<KeeperLogAccess>(reinterpret_cast<void*>(GetProcAddress(module_, "DescriptorKeeperLog")))
            : nullptr;
    static KeeperLog unreachable{};
    log_ = access ? access() : &unreachable;
    std::memset(log_, 0, sizeof *log_);
  }
  ~Keeper() {
    if (module_) FreeLibrary(module_);
  }
  Keeper(const Keeper&) = delete;
  Keeper& operator=(const Keeper&) = delete;
  KeeperLog& log() const { return *log_; }
  std::vector<int> selectors() const { return {log_->sequence, log_->sequence + log_->sequenceLength}; }
  void clear() const { log_->sequenceLength = 0; }

 private:
  HMODULE module_;
  KeeperLog* log_;
};

bool sameSettings(const KeeperSettings& a, const KeeperSettings& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(Descriptors, LaterRunsPlayBackWhatTheFilterWroteWithoutAskingAgain) {
  Keeper keeper;
  Host host;
  loadCatalog(host.handle, folder());
  keeper.log().choice = 5;
  Image first;
  ASSERT_TRUE(host.selectAndRun("Descriptor Keeper", first));
  EXPECT_EQ(keeper.selectors(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_FALSE(keeper.log().startHadDescriptor);
  const KeeperSettings chosen = keeper.log().used;
  ASSERT_NE(first.bytes, first.original());

  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    keeper.clear();
    keeper.log().choice = 99;  // what a parameters selector would now pick
    Image again;
    ASSERT_EQ(filterhost_reapply(host.handle, &again.view), 1);
    EXPECT_EQ(keeper.selectors(), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_TRUE(keeper.log().startHadDescriptor);
    EXPECT_EQ(keeper.log().startPlayInfo, 0) << "a reapply plays back without the dialog";
    EXPECT_EQ(keeper.log().keysRead, 12);
    EXPECT_TRUE(sameSettings(keeper.log().used, chosen));
    EXPECT_EQ(again.bytes, first.bytes);
  }
  EXPECT_EQ(keeper.log().procErrors, 0);
}

TEST(Descriptors, SavedStateCarriesTheDescriptorAndRestoresEveryValue) {
  Keeper keeper;
  Host saver;
  loadCatalog(saver.handle, folder());
  keeper.log().choice = 8;
  Image first;
  ASSERT_TRUE(saver.selectAndRun("Descriptor Keeper", first));
  const KeeperSettings chosen = keeper.log().used;
  const SavedBlob saved = saveState(saver.handle);
  ASSERT_FALSE(saved.bytes.empty());
  EXPECT_EQ(saved.parameterLength(), 0) << "the filter keeps no block";
  ASSERT_GT(saved.bytes.size(), saved.fieldsEnd() + 12) << "no extension";
  EXPECT_EQ(std::memcmp(saved.bytes.data() + saved.fieldsEnd(), "fhxt", 4), 0);
  EXPECT_EQ(saved.int32At(saved.fieldsEnd() + 4), 1);
  EXPECT_EQ(saved.int32At(0), static_cast<int32_t>(saved.bytes.size()));

  // A fresh table, and other defaults in the plug-in: only the blob remains.
  loadCatalog(saver.handle, folder());
  keeper.clear();
  keeper.log().choice = 3;
  Host restored;
  ASSERT_EQ(filterhost_set_state(restored.handle, saved.bytes.data()), 0);
  EXPECT_TRUE(keeper.selectors().empty()) << "the restore called the plug-in";
  Image image;
  ASSERT_EQ(filterhost_reapply(restored.handle, &image.view), 1);
  EXPECT_EQ(keeper.selectors(), (std::vector<int>{2, 3, 4, 5}));
  EXPECT_EQ(keeper.log().startPlayInfo, 0);
  EXPECT_EQ(keeper.log().keysRead, 12);
  EXPECT_EQ(keeper.log().procErrors, 0);
  EXPECT_TRUE(sameSettings(keeper.log().used, chosen));
  EXPECT_EQ(image.bytes, first.bytes);

  // Saved again, the descriptor is the same bytes: what the filter wrote after the replay.
  const SavedBlob again = saveState(restored.handle);
  EXPECT_EQ(again.descriptor(), saved.descriptor());
  EXPECT_EQ(again.bytes.size(), saved.bytes.size());
}

// A filter that writes no descriptor keeps the plain layout, byte for byte: nothing follows the
// saved instance id.
TEST(Descriptors, StateWithoutADescriptorHasNoExtension) {
  ProbeModule probe("hold100.8bf");
  Host host;
  loadCatalog(host.handle, folder());
  Image image;
  ASSERT_TRUE(host.selectAndRun("BlockHold", image));
  const SavedBlob saved = saveState(host.handle);
  EXPECT_EQ(saved.fieldsEnd(), saved.bytes.size());
  EXPECT_EQ(saved.bytes,
            makeBlob(saved.parameterBytes(), saved.modulePath(), saved.filterName(), saved.savedInstanceId()));
}

// A state whose descriptor holds values replays from it alone: the saved block is not attached
// (such plug-ins may read only blocks they made themselves), but a save before the next run
// writes it back, so that restoring and saving again loses nothing.
TEST(Descriptors, BlockOfAStateWithValuesIsWithheldFromTheRunButSavedAgain) {
  Keeper keeper;
  Host saver;
  loadCatalog(saver.handle, folder());
  Image first;
  ASSERT_TRUE(saver.selectAndRun("Descriptor Keeper", first));
  const SavedBlob plain = saveState(saver.handle);
  const std::vector<unsigned char> descriptor = plain.descriptor();
  ASSERT_FALSE(descriptor.empty());
  // The same state with a 16-byte block, as a filter that keeps both would leave it.
  std::vector<unsigned char> blob =
      makeBlob(settingsBlock(4, 16), plain.modulePath(), plain.filterName(), plain.savedInstanceId());
  const int32_t extension[3] = {0x74786866, 1, static_cast<int32_t>(descriptor.size())};
  const auto* raw = reinterpret_cast<const unsigned char*>(extension);
  blob.insert(blob.end(), raw, raw + sizeof extension);
  blob.insert(blob.end(), descriptor.begin(), descriptor.end());
  const auto total = static_cast<int32_t>(blob.size());
  std::memcpy(blob.data(), &total, 4);

  loadCatalog(saver.handle, folder());
  Host restored;
  ASSERT_EQ(filterhost_set_state(restored.handle, blob.data()), 0);
  SavedBlob again = saveState(restored.handle);
  EXPECT_EQ(again.parameterBytes(), settingsBlock(4, 16));
  EXPECT_EQ(again.descriptor(), descriptor);

  Image image;
  ASSERT_EQ(filterhost_reapply(restored.handle, &image.view), 1);
  EXPECT_EQ(image.bytes, first.bytes);
  EXPECT_EQ(saveState(restored.handle).parameterLength(), 0) << "the block was attached to the run";
}
