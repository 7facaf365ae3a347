// The run watchdog's rule out of process is the one in process: the worker is ended once the
// plug-in has called nothing back for the limit, and neither a plug-in that calls back steadily
// for longer nor one whose dialog stays open longer (answered from here, under Xvfb, after three
// times the limit) is ended. In the 64-bit and the 32-bit worker; in process, where a spinning
// plug-in cannot be stopped, the others must not be reported as hung either.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "filterhost/filterhost_c.h"
#include "isolation/IsolationSupport.h"
#include "support/TestSupport.h"

namespace {

constexpr unsigned limitMs = 2000;  // the fixtures outlast it threefold
const char* const dialogTitle = "Watchdog Probe";

enum class Where { inProcess, worker64, worker32 };

struct WatchdogCase {
  const char* filter;
  Where where;
  bool ended;
  const char* name;
};

void PrintTo(const WatchdogCase& c, std::ostream* out) { *out << c.name; }

std::string probesFolder(int addressBits) {
  const std::string bin = testsupport::binFolder();
  return addressBits == 32 ? bin.substr(0, bin.find_last_of("\\/")) + "\\worker32\\fixtures\\isolation-watchdog"
                           : testsupport::fixtureFolder("isolation-watchdog");
}

// Answers the probe's dialog in another process with OK, limit x 3 after it appeared.
class LateAnswer {
 public:
  LateAnswer() : desktop_(GetThreadDesktop(GetCurrentThreadId())) {
    thread_ = std::thread([this] { answer(); });
  }
  ~LateAnswer() {
    done_ = true;
    thread_.join();
  }
  LateAnswer(const LateAnswer&) = delete;
  LateAnswer& operator=(const LateAnswer&) = delete;
  // How long the dialog was open before the answer went; zero when it never showed.
  std::chrono::milliseconds openFor() const { return std::chrono::milliseconds(openMs_.load()); }

 private:
  static BOOL CALLBACK visit(HWND window, LPARAM found) {
    char title[32] = {};
    GetWindowTextA(window, title, sizeof title);
    if (IsWindowVisible(window) && std::strcmp(title, dialogTitle) == 0) {
      *reinterpret_cast<HWND*>(found) = window;
      return FALSE;
    }
    return TRUE;
  }
  void answer() {
    SetThreadDesktop(desktop_);
    HWND dialog = nullptr;
    while (!done_ && dialog == nullptr) {
      EnumDesktopWindows(desktop_, visit, reinterpret_cast<LPARAM>(&dialog));
      if (dialog == nullptr) Sleep(20);
    }
    if (dialog == nullptr) return;
    const auto seen = std::chrono::steady_clock::now();
    while (!done_ && std::chrono::steady_clock::now() - seen < std::chrono::milliseconds(3 * limitMs)) Sleep(20);
    openMs_ = static_cast<long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - seen).count());
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }

  HDESK desktop_;
  std::atomic<bool> done_{false};
  std::atomic<long long> openMs_{0};
  std::thread thread_;
};

std::atomic<int> hangsReported{0};
void noteHang(void*, const char*, unsigned) { ++hangsReported; }

class Watchdog : public ::testing::TestWithParam<WatchdogCase> {};

TEST_P(Watchdog, EndsOnlyASilentPlugin) {
  const WatchdogCase& c = GetParam();
  const int bits = c.where == Where::worker32 ? 32 : 64;
  if (bits == 32 && !isolation::fileExists(isolation::samplePluginFolder(32) + "\\Invert.8bf"))
    GTEST_SKIP() << "no 32-bit build";
  filterhost_host* host = filterhost_create();
  filterhost_unload_filters(host);
  filterhost_set_isolation(
      host, c.where == Where::worker64 ? FILTERHOST_ISOLATION_OUT_OF_PROCESS : FILTERHOST_ISOLATION_IN_PROCESS);
  filterhost_set_worker_timeout(host, limitMs);
  hangsReported = 0;
  filterhost_set_run_timeout(host, limitMs, noteHang, nullptr);
  filterhost_load_filters(host, probesFolder(bits).c_str());
  const isolation::Picture source = isolation::patterned(20, 30);
  isolation::Picture picture = source;
  const bool withDialog = std::strcmp(c.filter, "Waits In Its Dialog") == 0;
  std::chrono::milliseconds dialogOpen{0};
  const auto started = std::chrono::steady_clock::now();
  int ran = 0;
  {
    std::unique_ptr<LateAnswer> answer(withDialog ? new LateAnswer : nullptr);
    ran = isolation::applyByName(host, c.filter, picture);
    if (answer) dialogOpen = answer->openFor();
  }
  const auto took = std::chrono::steady_clock::now() - started;
  const std::string error = filterhost_last_error(host);
  if (c.ended) {
    EXPECT_EQ(0, ran);
    EXPECT_EQ(FILTERHOST_WORKER_FAILED, filterhost_last_result(host)) << error;
    EXPECT_NE(std::string::npos, error.find("called nothing back for 2000 ms and its worker process was ended"))
        << error;
    EXPECT_EQ(source.pixels, picture.pixels);
  } else {
    ASSERT_EQ(1, ran) << error;
    for (size_t b = 0; b < source.pixels.size(); ++b) ASSERT_EQ(255 - source.pixels[b], picture.pixels[b]) << b;
    // The run outlasted the limit, or it did not show the rule.
    EXPECT_GT(took, std::chrono::milliseconds(2 * limitMs));
    if (withDialog) {
      EXPECT_GE(dialogOpen, std::chrono::milliseconds(3 * limitMs));
    }
  }
  EXPECT_EQ(0, hangsReported.load()) << "out of process the worker is ended; in process only a silent plug-in hangs";
  filterhost_destroy(host);
}

const WatchdogCase watchdogCases[] = {
    {"Spins Without Calling", Where::worker64, true, "SpinningWorker64IsEnded"},
    {"Spins Without Calling", Where::worker32, true, "SpinningWorker32IsEnded"},
    {"Reports Progress For Long", Where::worker64, false, "ProgressWorker64"},
    {"Reports Progress For Long", Where::worker32, false, "ProgressWorker32"},
    {"Reports Progress For Long", Where::inProcess, false, "ProgressInProcess"},
    {"Tests Abort For Long", Where::worker64, false, "AbortTestsWorker64"},
    {"Tests Abort For Long", Where::worker32, false, "AbortTestsWorker32"},
    {"Tests Abort For Long", Where::inProcess, false, "AbortTestsInProcess"},
    {"Waits In Its Dialog", Where::worker64, false, "DialogWorker64"},
    {"Waits In Its Dialog", Where::worker32, false, "DialogWorker32"},
    {"Waits In Its Dialog", Where::inProcess, false, "DialogInProcess"},
};
INSTANTIATE_TEST_SUITE_P(Limits, Watchdog, ::testing::ValuesIn(watchdogCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
