// Filter Foundry 64 on images wider and taller than the 32767 pixels that the record's int16
// fields can name: it takes the 32-bit coordinate block up, a formula is typed into its own
// dialog, and every output pixel is checked against the formula computed here.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "filterhost/filterhost_c.h"
#include "support/TestSupport.h"

namespace {

// Filter Foundry's dialog: the formula boxes for R, G, B and A, and its OK button.
constexpr const char* foundryTitle = "Filter Foundry";
constexpr int redFormulaBox = 43;

std::string peerModule(const char* name) { return testsupport::peersFolder(64) + "\\" + name; }

struct FoundDialog {
  DWORD uiThread = 0;
  HWND window = nullptr;
};

// The dialog opens on the UI thread, or in a worker process when the filters run out of process.
BOOL CALLBACK findFoundry(HWND window, LPARAM context) {
  auto* found = reinterpret_cast<FoundDialog*>(context);
  DWORD process = 0;
  const DWORD thread = GetWindowThreadProcessId(window, &process);
  if (thread != found->uiThread && process == GetCurrentProcessId()) return TRUE;
  char title[64] = {};
  GetWindowTextA(window, title, sizeof title);
  if (IsWindowVisible(window) && std::string(title) == foundryTitle) {
    reinterpret_cast<FoundDialog*>(context)->window = window;
    return FALSE;
  }
  return TRUE;
}

// Types the formula into the R box of the dialog when it opens on the UI thread and confirms it.
// A dialog that does not open in time, or stays open, is cancelled so that the test never hangs.
class FoundryTypist {
 public:
  FoundryTypist(const char* formula) : uiThread_(GetCurrentThreadId()), formula_(formula) {
    thread_ = std::thread([this] { type(); });
  }
  ~FoundryTypist() { finish(); }
  FoundryTypist(const FoundryTypist&) = delete;
  FoundryTypist& operator=(const FoundryTypist&) = delete;

  // Stops the typist once the run has returned; true when the formula was typed and confirmed.
  bool finish() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    return typed_;
  }
  std::string formulaRead() const { return formulaRead_; }

 private:
  void type() {
    // A new thread starts on the process's first desktop; the dialog lives on the UI thread's.
    SetThreadDesktop(GetThreadDesktop(uiThread_));
    for (int waited = 0; waited < 60000 && !done_; waited += 20) {
      FoundDialog found{uiThread_};
      EnumDesktopWindows(GetThreadDesktop(uiThread_), findFoundry, reinterpret_cast<LPARAM>(&found));
      if (found.window == nullptr) {
        Sleep(20);
        continue;
      }
      HWND box = GetDlgItem(found.window, redFormulaBox);
      if (box != nullptr) {
        // A multi-line box does not announce a WM_SETTEXT; typing would, so the change is
        // announced as the box announces a keystroke.
        SendMessageA(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(formula_));
        SendMessageA(found.window, WM_COMMAND, MAKEWPARAM(redFormulaBox, EN_CHANGE), reinterpret_cast<LPARAM>(box));
        // Read through the message: a worker's box gives another process only its caption.
        char back[64] = {};
        DWORD_PTR ignored = 0;
        SendMessageTimeoutA(box, WM_GETTEXT, sizeof back, reinterpret_cast<LPARAM>(back), SMTO_NORMAL, 5000, &ignored);
        formulaRead_ = back;
        typed_ = formulaRead_ == formula_;
      }
      Sleep(200);  // its preview redraws first; then the user presses OK
      PostMessageA(found.window, WM_COMMAND, MAKEWPARAM(typed_ ? IDOK : IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(found.window, typed_ ? IDOK : IDCANCEL)));
      return;
    }
  }

  DWORD uiThread_;
  const char* formula_;
  std::atomic<bool> done_{false};
  bool typed_ = false;
  std::string formulaRead_;
  std::thread thread_;
};

struct ImageCase {
  int width, height;
};
void PrintTo(const ImageCase& c, std::ostream* out) { *out << c.width << " x " << c.height; }

class FilterFoundryBig : public testing::TestWithParam<ImageCase> {};

// R = x * 255 / X in Filter Foundry's integer arithmetic (X the width); G and B stay g and b.
TEST_P(FilterFoundryBig, FormulaTypedInItsDialogMatchesPixelForPixel) {
  const std::string module = peerModule("FilterFoundry64.8bf");
  FILTERHOST_REQUIRE_PEERS(64);
  const std::string folder = testsupport::scratchFolder("foundry-big");
  ASSERT_TRUE(testsupport::copyFile(module, folder + "\\FilterFoundry64.8bf"));

  filterhost_host* host = filterhost_create();
  filterhost_load_filters(host, folder.c_str());
  ASSERT_EQ(filterhost_filter_count(host), 1);
  ASSERT_EQ(filterhost_select_filter(host, 0), 1);

  const ImageCase size = GetParam();
  std::vector<uint8_t> pixels(static_cast<size_t>(size.width) * size.height * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + i / 1013);
  const std::vector<uint8_t> before = pixels;
  filterhost_image image{static_cast<int>(pixels.size()), size.height, size.width, pixels.data()};

  FoundryTypist typist("x*255/X");
  const int applied = filterhost_reapply(host, &image);
  const bool typed = typist.finish();
  filterhost_unload_filters(host);
  filterhost_destroy(host);
  ASSERT_TRUE(typed) << "the R box read back '" << typist.formulaRead() << "'";
  ASSERT_EQ(applied, 1);

  size_t wrong = 0;
  std::string first;
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const size_t at = (static_cast<size_t>(y) * size.width + x) * 3;
      const uint8_t want[3] = {static_cast<uint8_t>(int64_t{x} * 255 / size.width), before[at + 1], before[at + 2]};
      for (int p = 0; p < 3; ++p) {
        if (pixels[at + p] == want[p]) continue;
        if (wrong++ == 0)
          first = "x " + std::to_string(x) + " y " + std::to_string(y) + " plane " + std::to_string(p) + ": got " +
                  std::to_string(pixels[at + p]) + ", want " + std::to_string(want[p]);
      }
    }
  }
  EXPECT_EQ(wrong, 0u) << "first: " << first;
}

INSTANTIATE_TEST_SUITE_P(Sides, FilterFoundryBig, testing::Values(ImageCase{40000, 64}, ImageCase{64, 40000}),
                         [](const testing::TestParamInfo<ImageCase>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
