// Every kind of crash in every selector and inside the plug-in's own dialog: the call fails with
// the fault's code and a text naming it and the module, the pixels stay as they were, the same
// host then runs another filter, and the process goes on to its end. Then the same table through
// apply-filter as a process: exit code 1, one line, nothing written.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/CliProcess.h"
#include "run/PluginCall.h"
#include "faults/fixtures/FaultKinds.h"
#include "filterhost/filterhost_c.h"
#include "support/SharedLog.h"
#include "support/TestSupport.h"

namespace {

struct KindCase {
  const char* filter;
  unsigned code;
  const char* description;  // as the report's text names it
};

const KindCase kinds[] = {
    {"Crash Null Write", 0xC0000005u, "access violation writing 0x0"},
    {"Crash Null Read", 0xC0000005u, "access violation reading 0x0"},
    {"Crash Divide By Zero", 0xC0000094u, "divide by zero"},
    {"Crash Illegal Instruction", 0xC000001Du, "illegal instruction"},
    {"Crash Raised Code", static_cast<unsigned>(faultKindRaisedCode), "exception 0xE0C0FFEE"},
    {"Crash C++ Exception", static_cast<unsigned>(pluginCppExceptionCode), "C++ exception"},
    {"Crash Stack Overflow", 0xC00000FDu, "stack overflow"},
};

void PrintTo(const KindCase& row, std::ostream* out) { *out << row.filter; }

struct PlaceCase {
  const char* at;  // FILTERHOST_FAULT_AT
  int selector;    // the selector the report names
};

const PlaceCase places[] = {{"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}, {"dialog", 1}};

std::string folder() { return testsupport::fixtureFolder("faults"); }

int indexOf(filterhost_host* host, const char* name) {
  for (int i = 0; i < filterhost_filter_count(host); ++i) {
    if (std::string(filterhost_filter_name_at(host, i)) == name) return i;
  }
  return -1;
}

std::vector<unsigned char> pattern(size_t size) {
  std::vector<unsigned char> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
  return bytes;
}

// Sets the place for the fixtures of this process and of the processes it starts: the variable
// FILTERHOST_FAULT_AT, and the module's shared setting for a worker that started before.
struct FaultPlace {
  explicit FaultPlace(const char* at) {
    SetEnvironmentVariableA("FILTERHOST_FAULT_AT", at);
    std::strncpy(setting()->place, at, sizeof setting()->place - 1);
  }
  ~FaultPlace() {
    SetEnvironmentVariableA("FILTERHOST_FAULT_AT", nullptr);
    std::memset(setting()->place, 0, sizeof setting()->place);
  }
  // Kept open for the whole program, so that the section outlives every worker's view of it.
  static SharedLog<FaultPlaceSetting>& setting() {
    static SharedLog<FaultPlaceSetting> shared("fault_kinds.8bf");
    shared->governs = 1;
    return shared;
  }
};

// A window of this thread with that title, or null.
HWND threadWindowTitled(const char* title) {
  struct Search {
    const char* title;
    HWND found;
  } search{title, nullptr};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM context) -> BOOL {
        auto* s = reinterpret_cast<Search*>(context);
        char text[64] = {};
        GetWindowTextA(window, text, sizeof text);
        if (std::string(text) == s->title) s->found = window;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

class FaultTable : public ::testing::TestWithParam<KindCase> {};

TEST_P(FaultTable, EachPlaceFailsCleanlyAndTheHostGoesOn) {
  const KindCase& kind = GetParam();
  filterhost_host* host = filterhost_create();
  filterhost_unload_filters(host);
  filterhost_load_filters(host, folder().c_str());
  const int crashing = indexOf(host, kind.filter);
  const int invert = indexOf(host, "Invert");
  ASSERT_GE(crashing, 0);
  ASSERT_GE(invert, 0);
  // The application's window, which the plug-in's dialog takes as its owner.
  HWND owner = CreateWindowExA(0, "STATIC", "Application", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  SetForegroundWindow(owner);
  constexpr int rows = 6, columns = 5;
  for (const PlaceCase& place : places) {
    SCOPED_TRACE(std::string("at ") + place.at);
    FaultPlace at(place.at);
    std::vector<unsigned char> pixels = pattern(rows * columns * 3);
    const std::vector<unsigned char> original = pixels;
    filterhost_image image{rows * columns * 3, rows, columns, pixels.data()};
    ASSERT_EQ(filterhost_select_filter(host, crashing), 1);
    EXPECT_EQ(filterhost_reapply(host, &image), 0);
    EXPECT_EQ(pixels, original) << "the pixels must stay byte for byte as they were";

    filterhost_error_info info{};
    ASSERT_EQ(filterhost_get_error_info(host, &info), 1);
    EXPECT_EQ(info.result, FILTERHOST_PLUGIN_FAULT);
    EXPECT_EQ(info.exceptionCode, kind.code);
    EXPECT_EQ(info.selector, place.selector);
    const std::string text = filterhost_last_error(host);
    EXPECT_NE(text.find(std::string("filter '") + kind.filter + "' crashed (" + kind.description), std::string::npos)
        << text;
    EXPECT_NE(text.find("fault_kinds.8bf"), std::string::npos) << text;
    // No window of the plug-in's is left behind, and its owner is enabled again.
    EXPECT_EQ(threadWindowTitled("Fault Dialog"), nullptr);
    EXPECT_TRUE(IsWindowEnabled(owner));

    ASSERT_EQ(filterhost_select_filter(host, invert), 1);
    ASSERT_EQ(filterhost_reapply(host, &image), 1) << filterhost_last_error(host);
    for (size_t b = 0; b < pixels.size(); ++b) ASSERT_EQ(pixels[b], 255 - original[b]) << b;
  }
  DestroyWindow(owner);
  filterhost_unload_filters(host);
  filterhost_destroy(host);
}

TEST_P(FaultTable, ThroughApplyFilterExitsWithOneAndWritesNothing) {
  const KindCase& kind = GetParam();
  const std::string scratch = testsupport::scratchFolder("faults");
  const std::string input = scratch + "\\input.png";
  ASSERT_TRUE(cli::writeImage(input, cli::patternImage(5, 4, 3)));
  const std::vector<uint8_t> kept = {'k', 'e', 'p', 't'};
  bool existing = false;
  for (const PlaceCase& place : places) {
    SCOPED_TRACE(std::string("at ") + place.at);
    FaultPlace at(place.at);
    // Every other row finds an output already there, which must stay as it was.
    const std::string out = scratch + "\\out-" + place.at + ".png";
    existing = !existing;
    if (existing) {
      ASSERT_TRUE(cli::writeBytes(out, kept));
    }
    const cli::Outcome outcome =
        cli::runTool({"run", "--plugins", folder(), "--filter", kind.filter, input, "--out", out, "--quiet"});
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
    const std::string line = "apply-filter: " + input + ": filter '" + kind.filter + "' crashed (" + kind.description;
    EXPECT_EQ(outcome.err.rfind(line, 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find("fault_kinds.8bf"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("); nothing was written\r\n"), std::string::npos) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    if (existing) {
      EXPECT_EQ(cli::fileBytes(out), kept);
    } else {
      EXPECT_TRUE(cli::fileBytes(out).empty()) << "no output may be written";
    }
    for (const std::string& name : cli::folderEntries(scratch)) {
      EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FaultTable, ::testing::ValuesIn(kinds), [](const auto& info) {
  std::string name;
  for (const char* c = info.param.filter; *c != '\0'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  }
  return name;
});

}  // namespace
