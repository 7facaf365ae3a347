// Filter Foundry 64 with typed formulas on images as applications hold them: alpha inverted on
// 8-bit RGBA and bottom-up BGRA with padded rows, red replaced by a constant on 16-bit RGB, and
// the top of its 16-bit range. The expected pixels are the formulas computed here, through the documented
// conversions between the application's samples and the plug-in's (16-bit: 0..32768).
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "GuardedImage.h"
#include "filterhost/filterhost_c.h"
#include "support/TestSupport.h"

namespace {

std::string peersFolder() { return testsupport::peersFolder(64); }

bool foundryPresent() {
  return GetFileAttributesA((peersFolder() + "\\FilterFoundry64.8bf").c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Formula boxes of Filter Foundry's dialog, by control id (found by listing its children).
constexpr int kFormulaRed = 43, kFormulaGreen = 44, kFormulaBlue = 45, kFormulaAlpha = 46;

struct Formulas {
  const char* red;
  const char* green;
  const char* blue;
  const char* alpha;
};

// Waits for the dialog on the test's thread, types the formulas and presses OK.
class FoundryDialog {
 public:
  FoundryDialog(DWORD uiThread, Formulas formulas)
      : worker_([this, uiThread, formulas] { drive(uiThread, formulas); }) {}
  ~FoundryDialog() {
    stop_ = true;
    worker_.join();
  }
  bool answered() const { return answered_; }

 private:
  static BOOL CALLBACK findVisible(HWND window, LPARAM found) {
    char title[64] = {};
    GetWindowTextA(window, title, sizeof title);
    if (!IsWindowVisible(window) || std::string(title) != "Filter Foundry") return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  static void type(HWND dialog, int id, const char* text) {
    HWND box = GetDlgItem(dialog, id);
    SetWindowTextA(box, text);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(box));
  }
  void drive(DWORD uiThread, Formulas formulas) {
    for (int i = 0; i < 300 && !stop_; ++i) {
      HWND dialog = nullptr;
      EnumThreadWindows(uiThread, findVisible, reinterpret_cast<LPARAM>(&dialog));
      if (dialog == nullptr) {
        Sleep(50);
        continue;
      }
      type(dialog, kFormulaRed, formulas.red);
      type(dialog, kFormulaGreen, formulas.green);
      type(dialog, kFormulaBlue, formulas.blue);
      type(dialog, kFormulaAlpha, formulas.alpha);
      PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
      answered_ = true;
      return;
    }
  }
  std::atomic<bool> stop_{false};
  std::atomic<bool> answered_{false};
  std::thread worker_;
};

class Foundry : public testing::Test {
 protected:
  void SetUp() override {
    FILTERHOST_REQUIRE_PEERS(64);
    if (!foundryPresent()) FAIL() << "Filter Foundry is not in " << peersFolder();
    host = filterhost_create();
    filterhost_load_filters(host, peersFolder().c_str());
    for (int i = 0; i < filterhost_filter_count(host); ++i)
      if (std::string(filterhost_filter_name_at(host, i)) == "Filter Foundry...") index = i;
    ASSERT_GE(index, 0);
  }
  void TearDown() override {
    if (host == nullptr) return;
    filterhost_unload_filters(host);
    filterhost_destroy(host);
  }
  // A fresh instance, so that Filter Foundry shows its dialog again.
  bool runWith(const Formulas& formulas, const filterhost_image_description& image) {
    filterhost_select_filter(host, index);
    FoundryDialog dialog(GetCurrentThreadId(), formulas);
    const bool ran = filterhost_reapply_image(host, &image, nullptr) != 0;
    EXPECT_TRUE(dialog.answered());
    return ran;
  }
  filterhost_host* host = nullptr;
  int index = -1;
};

uint32_t toPlugin16(uint32_t v) { return (v * 32768 + 32767) / 65535; }
uint32_t fromPlugin16(uint32_t p) { return ((p > 32768 ? 32768 : p) * 65535 + 16384) / 32768; }

std::vector<uint32_t> samplesOf(const GuardedImage& image) {
  std::vector<uint32_t> all;
  for (int y = 0; y < image.description.height; ++y)
    for (int x = 0; x < image.description.width; ++x)
      for (int c = 0; c < image.channels(); ++c) all.push_back(image.sample(y, x, c));
  return all;
}

// It declares that it filters transparency: alpha is its fourth plane, 'a' in its formulas.
TEST_F(Foundry, AlphaInvertedOnRgbaAndBottomUpBgraWithPaddedRows) {
  EXPECT_EQ(filterhost_filter_modes_at(host, index) & FILTERHOST_MODE_TRANSPARENCY, FILTERHOST_MODE_TRANSPARENCY);
  struct Case {
    int layout;
    int padding;
    bool bottomUp;
  };
  for (const Case& c : {Case{FILTERHOST_LAYOUT_RGBA, 0, false}, Case{FILTERHOST_LAYOUT_BGRA, 4, true}}) {
    SCOPED_TRACE(c.layout == FILTERHOST_LAYOUT_RGBA ? "RGBA" : "bottom-up BGRA");
    GuardedImage image(17, 6, c.layout, 8, c.padding, c.bottomUp, false);
    const std::vector<uint32_t> before = samplesOf(image);
    ASSERT_TRUE(runWith({"r", "g", "b", "255-a"}, image.description));
    const std::vector<uint32_t> after = samplesOf(image);
    for (size_t i = 0; i < before.size(); ++i) {
      const bool alpha = i % 4 == 3;
      ASSERT_EQ(after[i], alpha ? 255 - before[i] : before[i]) << "sample " << i;
    }
    EXPECT_TRUE(image.paddingIntact());
  }
}

TEST_F(Foundry, RedReplacedByAConstantOnSixteenBitRgb) {
  GuardedImage image(9, 5, FILTERHOST_LAYOUT_RGB, 16, 6, false, true);
  const std::vector<uint32_t> before = samplesOf(image);
  ASSERT_TRUE(runWith({"1000", "g", "b", "a"}, image.description));
  const std::vector<uint32_t> after = samplesOf(image);
  for (size_t i = 0; i < before.size(); ++i) {
    // Red: the plug-in's 1000 in the application's range; green and blue through and back.
    const uint32_t want = i % 3 == 0 ? fromPlugin16(1000) : fromPlugin16(toPlugin16(before[i]));
    ASSERT_EQ(after[i], want) << "sample " << i;
  }
  EXPECT_EQ(fromPlugin16(1000), 2000u);
  EXPECT_TRUE(image.paddingIntact());
}

// Its own constant for the top of the range, R, halved: the plug-in's 16384 is the middle of
// 0..32768, so the application gets 32768 of 0..65535.
TEST_F(Foundry, ItsSixteenBitRangeEndsAt32768) {
  GuardedImage image(3, 2, FILTERHOST_LAYOUT_RGB, 16, 0, false, false);
  ASSERT_TRUE(runWith({"R/2", "R", "0", "a"}, image.description));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(image.sample(y, x, 0), 32768u);
      EXPECT_EQ(image.sample(y, x, 1), 65535u);
      EXPECT_EQ(image.sample(y, x, 2), 0u);
    }
}

}  // namespace
