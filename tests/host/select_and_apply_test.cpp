// selectAndApply through the real "Select Filter" dialog, confirmed from a second thread: each
// success loads a fresh instance, a failed run clears the choice and gives its instance back.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/ProbeSupport.h"

namespace {

using testsupport::Host;
using testsupport::Image;

constexpr int filterListId = 1000;

// This process's visible "Select Filter" window: other test processes share the desktop.
HWND ownDialog() {
  HWND found = nullptr;
  while ((found = FindWindowExA(nullptr, found, nullptr, "Select Filter")) != nullptr) {
    DWORD process = 0;
    GetWindowThreadProcessId(found, &process);
    if (process == GetCurrentProcessId() && IsWindowVisible(found)) return found;
  }
  return nullptr;
}

// Waits for the dialog, picks the catalog entry at index and confirms it. Every wait is bounded:
// a dialog that never appears leaves the call to fail on its own, one that stays is cancelled.
class DialogConfirmer {
 public:
  explicit DialogConfirmer(int index) : thread_([this, index] { confirm(index); }) {}
  ~DialogConfirmer() {
    done_ = true;
    thread_.join();
  }
  DialogConfirmer(const DialogConfirmer&) = delete;
  DialogConfirmer& operator=(const DialogConfirmer&) = delete;
  bool sawDialog() const { return saw_; }

 private:
  void confirm(int index) {
    for (int waited = 0; waited < 5000 && !done_; waited += 10) {
      HWND dialog = ownDialog();
      if (dialog != nullptr) {
        saw_ = true;
        HWND list = GetDlgItem(dialog, filterListId);
        DWORD_PTR ignored = 0;
        SendMessageTimeoutA(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0, SMTO_NORMAL, 2000, &ignored);
        SendMessageTimeoutA(dialog, WM_COMMAND, MAKEWPARAM(filterListId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list),
                            SMTO_NORMAL, 2000, &ignored);
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        for (int closing = 0; closing < 5000 && !done_; closing += 10) Sleep(10);
        if (!done_ && IsWindow(dialog)) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        return;
      }
      Sleep(10);
    }
  }

  std::atomic<bool> done_{false};
  std::atomic<bool> saw_{false};
  std::thread thread_;
};

class SelectAndApply : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::loadCatalog(host.handle, probe::folder());
    probe::reset();
  }
  bool selectAndApply(const char* filter, Image& image) {
    const int index = testsupport::indexOf(host.handle, filter);
    EXPECT_GE(index, 0) << filter;
    DialogConfirmer confirmer(index);
    const bool applied = filterhost_select_and_apply(host.handle, &image.view, nullptr) != 0;
    EXPECT_TRUE(confirmer.sawDialog());
    return applied;
  }
  Host host;
};

TEST_F(SelectAndApply, EverySuccessLoadsAFreshInstanceAndKeepsTheEarlierOne) {
  probe::setBlockKey(0x24);
  Image first(3, 3);
  ASSERT_TRUE(selectAndApply("Keyed Invert", first));
  EXPECT_EQ(host.fields().state.instanceId(), 0);
  EXPECT_STREQ(filterhost_filter_name(host.handle), "Keyed Invert");
  Host earlier(filterhost_clone(host.handle));  // keeps naming instance 0

  probe::setBlockKey(0x42);
  probe::reset();
  Image second(3, 3);
  ASSERT_TRUE(selectAndApply("Keyed Invert", second));
  EXPECT_EQ(host.fields().state.instanceId(), 1);
  EXPECT_EQ(probe::selectors(), "1 2 3 4 4 5") << "a fresh instance asks for parameters";
  EXPECT_EQ(second.bytes, probe::expectedOutput(3, 3, 3, 0x42));

  probe::reset();
  Image again(3, 3);
  ASSERT_TRUE(earlier.reapply(again));
  EXPECT_EQ(probe::selectors(), "2 3 4 4 5");
  EXPECT_EQ(again.bytes, probe::expectedOutput(3, 3, 3, 0x24));
}

TEST_F(SelectAndApply, AFailedRunClearsTheChoiceAndGivesItsInstanceBack) {
  Image first(3, 3);
  ASSERT_TRUE(selectAndApply("Blockless Invert", first));
  const int held = host.fields().state.instanceId();
  const InstanceTable& instances = host.fields().library.instances;
  const int loaded = instances.count();

  Image image(3, 3);
  const std::vector<unsigned char> original = image.bytes;
  EXPECT_FALSE(selectAndApply("Fail Start", image));
  EXPECT_EQ(image.bytes, original);
  EXPECT_FALSE(host.fields().state.hasSelection());
  EXPECT_EQ(host.fields().state.selectedIndex(), -1);
  EXPECT_STREQ(filterhost_filter_name(host.handle), "");
  EXPECT_EQ(host.fields().state.instanceId(), held);
  EXPECT_EQ(instances.count(), loaded) << "the failed instance was removed";

  Image next(3, 3);
  ASSERT_TRUE(selectAndApply("Blockless Invert", next));
  EXPECT_EQ(instances.count(), loaded + 1);
  EXPECT_NE(host.fields().state.instanceId(), held);
}

}  // namespace
