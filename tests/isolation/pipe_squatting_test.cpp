// A process of the same user squats the worker pipes' names (every name a process id, a counter
// and the tick count would give, and those of the test's anonymous pipes), creates second
// instances of and connects to every worker pipe it sees, and replays a worker's greeting to
// whatever it reaches. Isolated runs, 64-bit and 32-bit, each in a fresh worker, must all give
// the filter's bytes, and no worker may ever talk to the squatter, nor any of the runs' pipes
// reach it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "isolation/IsolationSupport.h"
#include "support/TestSupport.h"

namespace {

// The squatter, started with its standard output on a pipe and ready once it made its names.
class Squatter {
 public:
  Squatter() {
    const std::string suffix = std::to_string(GetCurrentProcessId());
    readyName_ = "Local\\filterhost-squatter-ready-" + suffix;
    stopName_ = "Local\\filterhost-squatter-stop-" + suffix;
    ready_ = CreateEventA(nullptr, TRUE, FALSE, readyName_.c_str());
    stop_ = CreateEventA(nullptr, TRUE, FALSE, stopName_.c_str());
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE write = nullptr;
    if (!CreatePipe(&output_, &write, &inherited, 0)) return;
    SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    std::string command = "\"" + testsupport::binFolder() + "\\pipe_squatter.exe\" " +
                          std::to_string(GetCurrentProcessId()) + " " + readyName_ + " " + stopName_;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = write;
    PROCESS_INFORMATION started{};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                       &started)) {
      process_ = started.hProcess;
      CloseHandle(started.hThread);
    }
    CloseHandle(write);
  }
  ~Squatter() {
    if (process_ != nullptr) {
      TerminateProcess(process_, 1);
      CloseHandle(process_);
    }
    for (HANDLE handle : {ready_, stop_, output_}) {
      if (handle != nullptr) CloseHandle(handle);
    }
  }

  bool waitReady() const {
    const HANDLE either[2] = {ready_, process_};
    return process_ != nullptr && WaitForMultipleObjects(2, either, FALSE, 120000) == WAIT_OBJECT_0;
  }
  // Stops it; its report, and whether it reached its end with exit code 0.
  std::string stop(bool* cleanExit) {
    SetEvent(stop_);
    std::string report;
    char chunk[256];
    DWORD got = 0;
    while (ReadFile(output_, chunk, sizeof chunk, &got, nullptr) && got > 0) report.append(chunk, got);
    DWORD code = 1;
    *cleanExit =
        WaitForSingleObject(process_, 30000) == WAIT_OBJECT_0 && GetExitCodeProcess(process_, &code) && code == 0;
    return report;
  }

 private:
  std::string readyName_, stopName_;
  HANDLE ready_ = nullptr, stop_ = nullptr, output_ = nullptr, process_ = nullptr;
};

int countOf(const std::string& report, const std::string& label) {
  const size_t at = report.find(label + " ");
  return at == std::string::npos ? -1 : std::atoi(report.c_str() + at + label.size() + 1);
}

TEST(PipeSquatting, IsolatedRunsNeitherFailNorTalkToTheSquatter) {
  Squatter squatter;
  ASSERT_TRUE(squatter.waitReady()) << "the squatter did not start";
  const bool have32 = isolation::fileExists(isolation::samplePluginFolder(32) + "\\Invert.8bf");
  int runs = 0;
  for (int round = 0; round < 4; ++round) {
    for (int bits : {64, 32}) {
      if (bits == 32 && !have32) continue;
      SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(bits) + "-bit");
      filterhost_host* host = filterhost_create();
      filterhost_set_isolation(host, FILTERHOST_ISOLATION_OUT_OF_PROCESS);
      filterhost_load_filters(host, isolation::samplePluginFolder(bits).c_str());
      isolation::Picture picture = isolation::patterned(37, 23);
      const std::vector<unsigned char> original = picture.pixels;
      EXPECT_EQ(1, isolation::applyByName(host, "Invert", picture)) << filterhost_last_error(host);
      for (size_t b = 0; b < original.size(); ++b) ASSERT_EQ(picture.pixels[b], 255 - original[b]) << b;
      filterhost_destroy(host);  // its worker ends: the next host starts a fresh one
      ++runs;
    }
  }
  bool cleanExit = false;
  const std::string report = squatter.stop(&cleanExit);
  ASSERT_TRUE(cleanExit) << report;
  std::printf("%d isolated runs beside the squatter: %s", runs, report.c_str());
  EXPECT_GT(countOf(report, "squatted"), 0) << report;
  EXPECT_EQ(countOf(report, "greetings"), 0) << "a worker spoke to the squatter: " << report;
  EXPECT_EQ(countOf(report, "anonymous"), 0) << "an anonymous pipe of the runs reached the squatter: " << report;
}

}  // namespace
