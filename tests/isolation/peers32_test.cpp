// The published 32-bit plug-ins in shared/peers/32 (skipped when absent), which only the 32-bit
// worker can load: all listed by name and address size, each run on a picture, and each that
// runs without a dialog saved by one apply-filter process and restored by another with the same
// output.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliProcess.h"
#include "filterhost/filterhost_c.h"
#include "isolation/IsolationSupport.h"
#include "support/TestSupport.h"

namespace {

using isolation::Picture;

enum class Run {
  completes,
  missingRuntime,  // imports MSVCRT10.dll, which neither Wine nor a current Windows has
  faultsItself,    // deobfuscates its own resource data in place, which is read-only: a crash
};

struct Peer {
  const char* file;
  const char* name;
  bool dialog;  // shows a dialog (or a message box) on its first run
  Run run;
};

const Peer peers[] = {
    {"FilterFoundry.8bf", "Filter Foundry...", true, Run::completes},
    {"foundry16.8bf", "FF16Test", false, Run::completes},
    {"foundry16_o.8bf", "Untitled 1.6 OBF...", false, Run::faultsItself},
    {"foundry17_32.8bf", "Standalone 1.7 Test (32 Bit)", false, Run::completes},
    {"foundry17_32_o.8bf", "Standalone 1.7 Test (32 Bit Obfusc)", false, Run::completes},
    {"foundry17_32_op2.8bf", "Standalone 1.7 Test (32 Bit Obfusc+Protect)", false, Run::completes},
    {"foundry17_32_op3.8bf", "Standalone 1.7 Test (32 Bit), Obfuscated v3", false, Run::completes},
    {"foundry17_32_op4.8bf", "Untitled", false, Run::completes},
    {"foundry17_32_op5.8bf", "Standalone 1.7 Test (Obfusc V5)", false, Run::completes},
    {"foundry17_32_op6.8bf", "Standalone 1.7 Test (Obfusc v6)", false, Run::completes},
    {"foundry17_32_op7.8bf", "Obfuscate V7 Test", false, Run::completes},
    {"foundry17_32_op8.8bf", "Obfusc V8 Test...", true, Run::completes},
    {"foundry17_32_p.8bf", "Standalone 1.7 Test (32 Bit Protect)", false, Run::completes},
    {"Obfusc_8__ver_1.7.0.23__32_bit_built_by_32_bit.8bf", "ver 23 von 32 bit", false, Run::completes},
    {"Obfusc_8__ver_1.7.0.23__32_bit_built_by_64_bit.8bf", "Ver 23 von 64 bit", false, Run::completes},
    {"Obfusc_8__ver_1.7.0.24-wip__32_bit_built_by_32_bit.8bf", "ver 24 von 32 bit", false, Run::completes},
    {"Obfusc_8__ver_1.7.0.24-wip__32_bit_built_by_64_bit.8bf", "ver 24 von 64 bit", false, Run::completes},
    {"factory30.8bf", "EditTransparency...", false, Run::missingRuntime},
};

std::string fileNameOf(const std::string& path) { return path.substr(path.find_last_of("\\/") + 1); }

// Presses OK in every dialog that another process (the worker) shows on this desktop, until
// stopped: the plug-ins' own dialogs and message boxes, confirmed as a user would.
class WorkerDialogConfirmer {
 public:
  WorkerDialogConfirmer() : desktop_(GetThreadDesktop(GetCurrentThreadId())) {
    thread_ = std::thread([this] { confirm(); });
  }
  ~WorkerDialogConfirmer() {
    done_ = true;
    thread_.join();
  }
  WorkerDialogConfirmer(const WorkerDialogConfirmer&) = delete;
  WorkerDialogConfirmer& operator=(const WorkerDialogConfirmer&) = delete;
  int confirmed() const { return confirmed_; }

 private:
  static BOOL CALLBACK visit(HWND window, LPARAM context) {
    auto* self = reinterpret_cast<WorkerDialogConfirmer*>(context);
    char className[32] = {};
    GetClassNameA(window, className, sizeof className);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() && IsWindowVisible(window) && std::string(className) == "#32770") {
      PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(window, IDOK)));
      ++self->confirmed_;
    }
    return TRUE;
  }
  void confirm() {
    SetThreadDesktop(desktop_);
    while (!done_) {
      EnumDesktopWindows(desktop_, visit, reinterpret_cast<LPARAM>(this));
      Sleep(300);
    }
  }

  HDESK desktop_;
  std::atomic<bool> done_{false};
  std::atomic<int> confirmed_{0};
  std::thread thread_;
};

class ThirtyTwoBitPeers : public testing::Test {
 protected:
  void SetUp() override {
    FILTERHOST_REQUIRE_PEERS(32);
    folder_ = isolation::peerFolder(32);
    host_ = filterhost_create();
    filterhost_unload_filters(host_);
    filterhost_load_filters(host_, folder_.c_str());
  }
  void TearDown() override {
    if (host_ == nullptr) return;
    filterhost_unload_filters(host_);
    filterhost_destroy(host_);
  }
  // catalog index by module file name
  std::map<std::string, int> indexByFile() const {
    std::map<std::string, int> found;
    for (int index = 0; index < filterhost_filter_count(host_); ++index) {
      found[fileNameOf(filterhost_filter_module_at(host_, index))] = index;
    }
    return found;
  }

  std::string folder_;
  filterhost_host* host_ = nullptr;
};

TEST_F(ThirtyTwoBitPeers, AllListedWithTheirNamesAndAddressSize) {
  EXPECT_EQ(static_cast<int>(std::size(peers)), filterhost_filter_count(host_));
  const std::map<std::string, int> found = indexByFile();
  for (const Peer& peer : peers) {
    SCOPED_TRACE(peer.file);
    const auto at = found.find(peer.file);
    ASSERT_NE(found.end(), at);
    EXPECT_STREQ(peer.name, filterhost_filter_name_at(host_, at->second));
    EXPECT_EQ(32, filterhost_filter_address_bits_at(host_, at->second));
  }
}

// Each runs in the 32-bit worker and changes the picture (Filter Foundry itself with its default
// formulas r, g, b gives the picture back); the two that cannot run fail with a report that says
// why, the picture untouched, and the next one runs.
TEST_F(ThirtyTwoBitPeers, EachRunsInTheThirtyTwoBitWorker) {
  const std::map<std::string, int> found = indexByFile();
  WorkerDialogConfirmer confirmer;
  filterhost_set_worker_timeout(host_, 60000);  // a dialog that nobody confirms fails, not hangs
  const Picture source = isolation::patterned(48, 64);
  for (const Peer& peer : peers) {
    SCOPED_TRACE(peer.file);
    const auto at = found.find(peer.file);
    ASSERT_NE(found.end(), at);
    ASSERT_EQ(1, filterhost_select_filter(host_, at->second));
    Picture picture = source;
    filterhost_image image = picture.image();
    const int ran = filterhost_reapply(host_, &image);
    if (peer.run != Run::completes) {
      EXPECT_EQ(0, ran);
      EXPECT_EQ(source.pixels, picture.pixels);
      EXPECT_EQ(peer.run == Run::missingRuntime ? FILTERHOST_NOT_FOUND : FILTERHOST_PLUGIN_FAULT,
                filterhost_last_result(host_))
          << filterhost_last_error(host_);
      continue;
    }
    EXPECT_EQ(1, ran) << filterhost_last_error(host_);
    if (ran != 1) continue;
    if (std::string(peer.file) != "FilterFoundry.8bf") {
      EXPECT_NE(source.pixels, picture.pixels);
    } else {
      EXPECT_EQ(source.pixels, picture.pixels);
    }
  }
}

// Filter Foundry's own dialog comes up in the 32-bit worker, on the application's desktop: a
// formula typed into its R box and confirmed gives the output that formula computes, reapply and
// a second process that restores the saved state give it again without a dialog.
BOOL CALLBACK findWorkerFoundry(HWND window, LPARAM context) {
  char title[64] = {};
  GetWindowTextA(window, title, sizeof title);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId() && IsWindowVisible(window) && std::string(title) == "Filter Foundry") {
    *reinterpret_cast<HWND*>(context) = window;
    return FALSE;
  }
  return TRUE;
}

TEST_F(ThirtyTwoBitPeers, FilterFoundryDialogTakesATypedFormulaThatASecondProcessRestores) {
  const std::map<std::string, int> found = indexByFile();
  ASSERT_EQ(1, filterhost_select_filter(host_, found.at("FilterFoundry.8bf")));
  filterhost_set_worker_timeout(host_, 60000);
  std::atomic<bool> typed{false};
  std::atomic<bool> done{false};
  const HDESK desktop = GetThreadDesktop(GetCurrentThreadId());
  std::thread typist([&] {
    SetThreadDesktop(desktop);
    constexpr int redFormulaBox = 43;
    for (int waited = 0; waited < 50000 && !done; waited += 50) {
      HWND dialog = nullptr;
      EnumDesktopWindows(desktop, findWorkerFoundry, reinterpret_cast<LPARAM>(&dialog));
      if (dialog == nullptr) {
        Sleep(50);
        continue;
      }
      HWND box = GetDlgItem(dialog, redFormulaBox);
      DWORD_PTR ignored = 0;
      SendMessageTimeoutA(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("255-r"), SMTO_NORMAL, 5000, &ignored);
      SendMessageTimeoutA(dialog, WM_COMMAND, MAKEWPARAM(redFormulaBox, EN_CHANGE), reinterpret_cast<LPARAM>(box),
                          SMTO_NORMAL, 5000, &ignored);
      // The box is another process's: its text comes back through the message, not the caption.
      char back[32] = {};
      SendMessageTimeoutA(box, WM_GETTEXT, sizeof back, reinterpret_cast<LPARAM>(back), SMTO_NORMAL, 5000, &ignored);
      typed = std::string(back) == "255-r";
      Sleep(300);  // the preview redraws first, through the host's displayPixels
      PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(typed ? IDOK : IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(dialog, typed ? IDOK : IDCANCEL)));
      return;
    }
  });
  const Picture source = isolation::patterned(40, 56);
  Picture picture = source;
  filterhost_image image = picture.image();
  const int applied = filterhost_reapply(host_, &image);
  done = true;
  typist.join();
  ASSERT_TRUE(typed);
  ASSERT_EQ(1, applied) << filterhost_last_error(host_);
  for (size_t at = 0; at < picture.pixels.size(); at += 3) {
    ASSERT_EQ(255 - source.pixels[at], picture.pixels[at]) << "pixel " << at / 3;
    ASSERT_EQ(source.pixels[at + 1], picture.pixels[at + 1]);
    ASSERT_EQ(source.pixels[at + 2], picture.pixels[at + 2]);
  }
  // Reapply keeps the formula: no dialog this time, the same output.
  Picture again = source;
  filterhost_image second = again.image();
  ASSERT_EQ(1, filterhost_reapply(host_, &second)) << filterhost_last_error(host_);
  EXPECT_EQ(picture.pixels, again.pixels);

  // Saved, and restored by another process with no dialog (nothing confirms one there, so a
  // dialog would hang it): the formula comes back through the scripting parameters.
  unsigned char* blob = nullptr;
  int size = 0;
  filterhost_get_state(host_, &blob, &size);
  ASSERT_NE(nullptr, blob) << filterhost_last_error(host_);
  const std::vector<uint8_t> saved(blob, blob + size);
  filterhost_free_state(blob);
  const std::string scratch = testsupport::scratchFolder("peers32-foundry");
  const std::string state = scratch + "\\foundry.state";
  const std::string input = scratch + "\\in.png";
  const std::string output = scratch + "\\out.png";
  ASSERT_TRUE(cli::writeBytes(state, saved));
  const cli::Outcome described = cli::runTool({"state", state});
  EXPECT_NE(std::string::npos, described.out.find("xprR")) << described.out;
  ASSERT_TRUE(cli::writeImage(input, cli::Image{source.columns, source.rows, 3, source.pixels}));
  const cli::Outcome restored = cli::runTool({"run", "--plugins", folder_, "--state", state, input, "--out", output});
  ASSERT_EQ(0, restored.exitCode) << restored.err;
  EXPECT_EQ(picture.pixels, cli::readImage(output).pixels);
}

// Saved by one apply-filter process and restored by another: the same output, no dialog.
TEST_F(ThirtyTwoBitPeers, SilentOnesRestoreInASecondProcessIdentically) {
  const std::string scratch = testsupport::scratchFolder("peers32-restore");
  const std::string input = scratch + "\\in.png";
  ASSERT_TRUE(cli::writeImage(input, cli::patternImage(64, 48, 3)));
  const std::map<std::string, int> found = indexByFile();
  for (const Peer& peer : peers) {
    if (peer.dialog || peer.run != Run::completes) continue;
    SCOPED_TRACE(peer.file);
    const std::string index = std::to_string(found.at(peer.file));
    const std::string state = scratch + "\\" + index + ".state";
    const std::string first = scratch + "\\" + index + "-first.png";
    const std::string second = scratch + "\\" + index + "-second.png";
    const cli::Outcome saving =
        cli::runTool({"run", "--plugins", folder_, "--index", index, "--save-state", state, input, "--out", first});
    EXPECT_EQ(0, saving.exitCode) << saving.err;
    if (saving.exitCode != 0) continue;
    const cli::Outcome restoring =
        cli::runTool({"run", "--plugins", folder_, "--state", state, input, "--out", second});
    EXPECT_EQ(0, restoring.exitCode) << restoring.err;
    if (restoring.exitCode != 0) continue;
    const cli::Image a = cli::readImage(first);
    const cli::Image b = cli::readImage(second);
    ASSERT_FALSE(a.pixels.empty());
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_NE(cli::readImage(input).pixels, a.pixels);
  }
}

}  // namespace
