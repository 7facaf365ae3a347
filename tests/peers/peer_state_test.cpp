// The published plug-ins users own, against the real DLL: each one's saved state restores in a
// second process silently and gives the same bytes; Filter Foundry's formula typed into its own
// dialog survives the save, the second process and the dialog opened again. Skipped when the
// peers folder is not beside the checkout.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "PeerSupport.h"
#include "support/TestSupport.h"
#include "support/DialogDriver.h"
#include "ui/DialogIds.h"

namespace {

struct HostCloser {
  void operator()(filterhost_host* host) const { filterhost_destroy(host); }
};
using Host = std::unique_ptr<filterhost_host, HostCloser>;

Host peersHost() {
  Host host(filterhost_create());
  filterhost_unload_filters(host.get());
  filterhost_load_filters(host.get(), peers::folder().c_str());
  return host;
}

// Runs the filter of this module once on the test image, as chosen in this process.
std::vector<unsigned char> runOnce(filterhost_host* host, const std::string& module) {
  const int index = peers::indexOfModule(host, module);
  if (index < 0 || filterhost_select_filter(host, index) != 1) return {};
  std::vector<unsigned char> pixels = peers::testImage();
  filterhost_image image{static_cast<int>(pixels.size()), peers::imageRows, peers::imageColumns, pixels.data()};
  if (filterhost_reapply(host, &image) != 1) return {};
  return pixels;
}

// The modules that run without any dialog. Four of them are all named "Untitled"; each state
// must come back in its own module. (foundry17_64_op8 reports a missing dialog resource in a
// message box of its own and is left out.)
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

class SilentPeer : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { FILTERHOST_REQUIRE_PEERS(64); }
};

TEST_P(SilentPeer, StateSavedHereRestoresInAnotherProcessSilentlyAndByteForByte) {
  Host host = peersHost();
  const std::vector<unsigned char> output = runOnce(host.get(), GetParam());
  ASSERT_FALSE(output.empty()) << "the filter did not run";
  ASSERT_NE(output, peers::testImage()) << "the filter changed nothing, so the test would prove nothing";
  const std::vector<unsigned char> blob = peers::savedState(host.get());
  ASSERT_FALSE(blob.empty());

  std::vector<unsigned char> restored;
  ASSERT_EQ(peers::restoreElsewhere(blob, &restored), 0);
  EXPECT_EQ(restored, output);
}

INSTANTIATE_TEST_SUITE_P(Peers, SilentPeer, ::testing::ValuesIn(silentModules), [](const auto& info) {
  std::string name = info.param;
  name = name.substr(0, name.find(".8bf"));
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
});

// Four modules name their filter "Untitled": each one's state comes back in its own module,
// found by the path it was saved from.
TEST(SamePeerNames, EachUntitledStateComesBackInItsOwnModule) {
  FILTERHOST_REQUIRE_PEERS(64);
  for (const char* module :
       {"foundry17_64_o.8bf", "foundry17_64_op2.8bf", "foundry17_64_op4.8bf", "foundry17_64_p.8bf"}) {
    SCOPED_TRACE(module);
    Host host = peersHost();
    ASSERT_STREQ(filterhost_filter_name_at(host.get(), peers::indexOfModule(host.get(), module)), "Untitled");
    ASSERT_FALSE(runOnce(host.get(), module).empty());
    const std::vector<unsigned char> blob = peers::savedState(host.get());
    Host restored = peersHost();  // a fresh catalog and instance table
    ASSERT_EQ(filterhost_set_state(restored.get(), blob.data()), 0);
    const std::vector<unsigned char> again = peers::savedState(restored.get());
    const std::string saved(again.begin(), again.end());
    EXPECT_NE(saved.find(std::string("\\") + module + '\0'), std::string::npos) << "restored into another module";
  }
}

// Filter Foundry's formula edits: R, G, B, A.
constexpr int redFormula = 43;
constexpr int okButton = 1;
constexpr int cancelButton = 2;

TEST(FilterFoundry, FormulaTypedInItsDialogIsRestoredElsewhereAndShownAgain) {
  FILTERHOST_REQUIRE_PEERS(64);
  const unsigned long thread = GetCurrentThreadId();
  Host host = peersHost();
  const int index = peers::indexOfModule(host.get(), "FilterFoundry64.8bf");
  ASSERT_GE(index, 0);
  ASSERT_EQ(filterhost_select_filter(host.get(), index), 1);

  // The user types 255-r into the R box and presses OK.
  std::atomic<bool> typed{false};
  std::vector<unsigned char> pixels = peers::testImage();
  filterhost_image image{static_cast<int>(pixels.size()), peers::imageRows, peers::imageColumns, pixels.data()};
  {
    dialogs::Driver user([&] {
      HWND dialog = peers::waitForCaption(thread, "Filter Foundry");
      if (dialog == nullptr) return;
      HWND edit = GetDlgItem(dialog, redFormula);
      SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("255-r"));
      SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(redFormula, EN_CHANGE), reinterpret_cast<LPARAM>(edit));
      typed = peers::controlText(dialog, redFormula) == "255-r";
      dialogs::press(dialog, okButton);
    });
    ASSERT_EQ(filterhost_reapply(host.get(), &image), 1);
  }
  ASSERT_TRUE(typed);
  const std::vector<unsigned char> original = peers::testImage();
  for (size_t i = 0; i < pixels.size(); ++i) {
    const int expected = i % 3 == 0 ? 255 - original[i] : original[i];
    ASSERT_EQ(pixels[i], expected) << "byte " << i;
  }

  // A second process restores it without any dialog and inverts red exactly.
  const std::vector<unsigned char> blob = peers::savedState(host.get());
  ASSERT_FALSE(blob.empty());
  std::vector<unsigned char> restored;
  ASSERT_EQ(peers::restoreElsewhere(blob, &restored), 0);
  EXPECT_EQ(restored, pixels);

  // Restored here and opened through the selection path, its dialog shows the formula.
  Host again(filterhost_create());
  ASSERT_EQ(filterhost_set_state(again.get(), blob.data()), 0);
  std::string shown;
  std::vector<unsigned char> second = peers::testImage();
  filterhost_image secondImage{static_cast<int>(second.size()), peers::imageRows, peers::imageColumns, second.data()};
  {
    dialogs::Driver user([&] {
      if (!dialogs::chooseInSelectionDialog(thread, "Filter Foundry...")) return;
      HWND dialog = peers::waitForCaption(thread, "Filter Foundry");
      if (dialog == nullptr) return;
      shown = peers::controlText(dialog, redFormula);
      dialogs::press(dialog, cancelButton);
    });
    filterhost_select_and_apply(again.get(), &secondImage, nullptr);
  }
  EXPECT_EQ(shown, "255-r");
}

}  // namespace

namespace {

// A visible top-level window of the thread (or of a worker) other than the selection dialog,
// within a few seconds.
HWND pluginDialog(unsigned long thread) {
  for (int attempt = 0; attempt < 30; ++attempt) {
    struct Search {
      unsigned long thread;
      HWND found = nullptr;
    } search{thread};
    EnumDesktopWindows(
        GetThreadDesktop(thread),
        [](HWND window, LPARAM context) -> BOOL {
          auto* search = reinterpret_cast<Search*>(context);
          if (!peers::isThreadOrWorkerWindow(window, search->thread)) return TRUE;
          char text[256] = {};
          GetWindowTextA(window, text, sizeof text);
          if (!IsWindowVisible(window) || std::string(text) == "Select Filter") return TRUE;
          search->found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    Sleep(100);
  }
  return nullptr;
}

}  // namespace

// On the selection path the parameters selector is sent, which these filters take as "show your
// dialog"; the builds that draw a preview then ask the property suite while drawing. Whatever
// they show is confirmed, and every one runs to its end without a crash.
TEST_P(SilentPeer, SelectionPathShowsWhatItShowsAndRuns) {
  const unsigned long thread = GetCurrentThreadId();
  Host host = peersHost();
  const std::string name = filterhost_filter_name_at(host.get(), peers::indexOfModule(host.get(), GetParam()));
  std::string shown;
  bool chosen = false;
  std::vector<unsigned char> pixels = peers::testImage();
  filterhost_image image{static_cast<int>(pixels.size()), peers::imageRows, peers::imageColumns, pixels.data()};
  int applied = 0;
  {
    dialogs::Driver user([&] {
      // Several filters may share the name; the list shows each once per entry, in catalog order,
      // so the entry of this module is picked by its position among equal names.
      HWND selection = dialogs::waitForCaptionStart(thread, "Select Filter");
      if (selection == nullptr) return;
      HWND list = GetDlgItem(selection, FILTERHOST_SELECTION_LIST);
      const int wanted = peers::indexOfModule(host.get(), GetParam());
      int sameBefore = 0;
      for (int index = 0; index < wanted; ++index) {
        sameBefore += name == filterhost_filter_name_at(host.get(), index);
      }
      LRESULT entry = -1;
      for (int skip = 0; skip <= sameBefore; ++skip) {
        entry =
            SendMessageA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(entry), reinterpret_cast<LPARAM>(name.c_str()));
      }
      if (entry == CB_ERR) return;
      SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
      SendMessageA(selection, WM_COMMAND, MAKEWPARAM(FILTERHOST_SELECTION_LIST, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(list));
      dialogs::press(selection, IDOK);
      chosen = true;
      if (HWND dialog = pluginDialog(thread)) {
        char caption[256] = {};
        GetWindowTextA(dialog, caption, sizeof caption);
        shown = caption;
        dialogs::press(dialog, IDOK);
      }
    });
    applied = filterhost_select_and_apply(host.get(), &image, nullptr);
  }
  ASSERT_TRUE(chosen);
  RecordProperty("dialog", shown.empty() ? "none" : shown);
  EXPECT_EQ(applied, 1) << "dialog: " << (shown.empty() ? "none" : shown);
}
