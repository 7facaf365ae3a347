// Plug-ins that acquire each suite of the host through the record's basic suite by name and
// version, use it and release it: every answer they were given, the run's outcome (the image
// inverted, or the failure with the text the plug-in set through the error suite), and the same
// again in a second run, which finds the suites as the first left them. Run again with the
// filters out of process, where they meet the worker's copy of the suites.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "filterhost/filterhost_c.h"
#include "suites/table/SuiteUse.h"
#include "support/SharedLog.h"
#include "support/TestSupport.h"

namespace {

// A table-driven test: each row of cases names a filter, the answers it must log and, if it is
// meant to fail, the report's text. The test body loads the fixture folder, finds the filter by
// name and runs it twice on one small image, comparing the shared log with the row after each run.
// Answers are compared as an ordered list of labels and values, so a row has to follow the order
// of the filter's own calls. The first three constants are error codes that rows expect, while the
// fourth is replaced by a real window handle before comparing.
constexpr int64_t badParameter = 0x5061726D;   // 'Parm'
constexpr int64_t suiteNotFound = 0x53214664;  // 'S!Fd'
constexpr int64_t unimplemented = 0x21494D50;  // '!IMP'
// Any expected value of -1 is swapped for the window, so a row can't use -1 to mean the plain
// number.
constexpr int64_t theOwnerWindow = -1;         // stands for the window the run was given

// Equality covers the label as well as the value, so an answer that is missing, extra or out of
// order fails the comparison even where the numbers happen to agree.
struct Answer {
  std::string label;
  int64_t value;
  bool operator==(const Answer&) const = default;
};

// GoogleTest finds this overload by the argument's type and uses it to print a mismatch as
// readable text.
void PrintTo(const Answer& answer, std::ostream* out) { *out << answer.label << " = " << answer.value; }

struct SuiteUseCase {
  // Has to equal the name the host lists, letter for letter; the test's own name is derived from
  // it too.
  const char* filter;
  std::vector<Answer> answers;
  std::optional<std::string> failure;  // the report's text when the run fails
};

// Prints the filter alone, which keeps the long answer list out of the parameter's description.
void PrintTo(const SuiteUseCase& row, std::ostream* out) { *out << row.filter; }

// Rebuilds the start of the text that the cut-text filter sends. For 255 letters the last index is
// 254, and 254 % 26 is 20, so the text ends in 'u'.
std::string alphabetCut(size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

// Most zeros are success codes or false comparisons. Colours are four bytes packed with the first
// on top: red as grey is 0.299 * 255 = 76.2, so 76 or 0x4C, giving 0x4C000000. The white point is
// scaled to 16 bits, so X is 0.96422 * 65535 = 63190. Repeated labels such as "back from Lab" are
// told apart by position only. An empty last member means that the run must succeed and invert the
// image.
const SuiteUseCase cases[] = {
    {"Use Handle Suites",
     {{"acquire handle v1", 0},
      {"acquire handle v2", 0},
      {"v1 is not the record's table", 1},
      {"v2 is not the record's table", 1},
      {"v2 new", 1},
      {"v2 lock is the record's lock", 1},
      {"v2 old lock", 0},
      {"v1 set size", 0},
      {"record's size of it", 4000},
      {"bytes kept", 1},
      {"v2 set size -1", -108},
      {"v2 size of it", 4000},
      {"v1 size of the record's", 8},
      {"record's lock after v1 dispose", 0},
      {"record's size after v2 dispose", 0},
      {"v2 lock after dispose", 0},
      {"release handle v2", 0},
      {"release handle v1", 0},
      {"release handle v1 again", badParameter}},
     {}},
    {"Use Buffer Suite",
     {{"acquire buffer", 0},
      {"new", 1},
      {"granted", 1000},
      {"size of it", 1000},
      {"space", 1},
      {"granted at least the minimum", 64},
      {"foreign left alone", 1},
      {"size of a foreign one", 0},
      {"dispose clears", 1},
      {"size after dispose", 0},
      {"release buffer", 0},
      {"release buffer again", badParameter}},
     {}},
    {"Use UI Hooks Suite",
     {{"acquire UI hooks", 0},
      {"the record's event procedure", 1},
      {"the record's display procedure", 1},
      {"the record's progress procedure", 1},
      {"the record's abort procedure", 1},
      {"main window", theOwnerWindow},
      {"main window is the record's", 1},
      {"abort", 0},
      {"arrow cursor", 0},
      {"cursor that is none", badParameter},
      {"ticks over 100 ms at least 3", 1},
      // The name is a string-suite string, and this host offers no string suite.
      {"plug-in name", unimplemented},
      {"plug-in name left alone", 1},
      {"release UI hooks", 0}},
     {}},
    {"Use Colour Space Suite",
     {{"acquire colour space", 0},
      {"make", 0},
      {"stuff red", 0},
      {"red as HSB", 0x00FFFF00},
      {"red as CMYK", 0x00FFFF00},
      {"red as Lab", 0x8AD1C600},
      {"red as grey", 0x4C000000},  // 0.299 of red
      {"red as HSL", 0x00FF8000},
      {"native space", 0},
      {"stuff white", 0},
      {"extract XYZ", 0},
      // The D50 white: 0.96422, 1, 0.82521.
      {"white X", 63190},
      {"white Y", 65535},
      {"white Z", 54080},
      // Red, a green, grey 128 and blue there and back, each through 8-bit components, as the
      // published sRGB and CIE formulas give them (Lab and XYZ adapted to D50).
      {"RGB to Lab", 0},
      {"Lab of grey 128", 0x89808000},
      {"Lab back to RGB", 0},
      {"back from Lab", 0xFF000000},
      {"back from Lab", 0x08C85A00},
      {"back from Lab", 0x80808000},
      {"back from Lab", 0x0001FE00},
      {"RGB to XYZ", 0},
      {"XYZ of red", 0x6F390400},
      {"XYZ back to RGB", 0},
      {"back from XYZ", 0xFE090700},
      {"back from XYZ", 0x15C75A00},
      {"back from XYZ", 0x80807F00},
      {"back from XYZ", 0x0000FF00},
      {"back from HSL", 0xFF010100},
      {"back from HSL", 0x0CC85C00},
      {"back from HSL", 0x80808000},
      {"back from HSL", 0x0101FF00},
      {"16-bit white to grey", 0},
      {"16-bit grey of white", 65535},
      {"unknown space", badParameter},
      {"delete", 0},
      {"delete clears", 1},
      {"delete again", badParameter},
      {"release colour space", 0}},
     {}},
    {"Use Channel Ports Suite",
     {{"acquire channel ports v2", 0},
      {"acquire channel ports v3", 0},
      {"a document", 1},
      {"composite channels", 3},
      {"red first", 1},
      {"depth", 0},
      {"8 bits", 8},
      {"bounds", 0},
      {"bottom", 4},
      {"right", 5},
      {"can read", 0},
      {"readable", 1},
      {"read", 0},
      {"read from no port refused", 1},
      {"release channel ports v3", 0},
      {"release channel ports v2", 0},
      {"release channel ports v3 again", badParameter},
      {"the port's red is the input's", 1}},
     {}},
    {"Use Basic Suite",
     {{"equal texts at two addresses", 1},
      {"different texts", 0},
      {"allocate", 0},
      {"reallocate", 0},
      {"bytes kept", 1},
      {"free the old block", badParameter},
      {"free", 0},
      {"free again", badParameter},
      {"free a foreign block", badParameter},
      {"reallocate a foreign block", badParameter},
      {"nothing handed out", 1},
      {"handle v3", suiteNotFound},
      {"error v2", suiteNotFound},
      {"channel ports v1", suiteNotFound},
      {"a name one letter short", suiteNotFound},
      {"a name not offered", suiteNotFound},
      {"release what is not offered", suiteNotFound},
      {"release what was not acquired", badParameter},
      {"undefined", unimplemented},
      {"acquire error", 0},
      {"null C text", badParameter},
      {"null Pascal text", badParameter},
      {"a string-suite text", unimplemented},
      {"release error", 0}},
     {}},
    // The texts are cleaned as the record's own error text is: line breaks and zeros become
    // spaces.
    {"Error From C Text",
     {{"acquire error", 0}, {"set", 0}, {"release error", 0}},
     "filter 'Error From C Text' failed: the lens cap is on  see the manual (the plug-in reported error -30904)"},
    {"Error From Pascal Text",
     {{"acquire error", 0}, {"set", 0}, {"release error", 0}},
     "filter 'Error From Pascal Text' failed: pascal text (the plug-in reported error -30904)"},
    {"Error Text Cut",
     {{"acquire error", 0}, {"set", 0}, {"release error", 0}},
     "filter 'Error Text Cut' failed: " + alphabetCut(255) + " (the plug-in reported error -30101)"},
    {"Error Text Then Success", {{"acquire error", 0}, {"set", 0}, {"release error", 0}}, {}},
    {"Error Text Replaced",
     {{"acquire error", 0}, {"set", 0}, {"release error", 0}},
     "filter 'Error Text Replaced' failed: the second (the plug-in reported error -30904)"},
};

// Gives the first listed filter whose name matches, or -1, which the test turns into a failure
// before selecting anything.
int indexOf(filterhost_host* host, const std::string& name) {
  for (int i = 0; i < filterhost_filter_count(host); ++i) {
    if (filterhost_filter_name_at(host, i) == name) return i;
  }
  return -1;
}

// The count comes from memory that another module, possibly in another process, writes to, so it
// is held to the array's size before any entry is read.
std::vector<Answer> answersOf(const SuiteUseLog& log) {
  std::vector<Answer> answers;
  for (int i = 0; i < log.count && i < suiteUseAnswerCount; ++i) {
    answers.push_back({log.answers[i].label, log.answers[i].value});
  }
  return answers;
}

class SuiteTable : public ::testing::TestWithParam<SuiteUseCase> {};

TEST_P(SuiteTable, EachSuiteAnswersAsDocumented) {
  const SuiteUseCase& row = GetParam();
  // The window the run is given, which the UI hooks suite names as the main window.
  HWND owner =
      CreateWindowExW(0, L"STATIC", L"suite table owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  // A copy, because the table is shared and constant while the window's handle is known only once
  // the window exists.
  std::vector<Answer> expected = row.answers;
  for (Answer& answer : expected) {
    if (answer.value == theOwnerWindow) answer.value = reinterpret_cast<intptr_t>(owner);
  }

  SharedLog<SuiteUseLog> log("suite_use.8bf");
  filterhost_host* host = filterhost_create();
  // Empties the filter list first, so that the index found below refers to the fixture's filters.
  filterhost_unload_filters(host);
  filterhost_load_filters(host, testsupport::fixtureFolder("suite-table").c_str());
  const int index = indexOf(host, row.filter);
  ASSERT_GE(index, 0);
  constexpr int rows = 4, columns = 5;
  std::vector<unsigned char> pixels(rows * columns * 3);
  // Gives 3, 14, 25 and so on, wrapping to 0 at i = 23. Since 11 is odd, all 60 bytes differ, and
  // a swapped channel or shifted row can't pass unnoticed.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 11 + 3);
  const std::vector<unsigned char> original = pixels;
  // Rows are packed without padding: 5 columns of 3 bytes make 15 bytes a row and 60 in all.
  filterhost_image image{rows * columns * 3, rows, columns, pixels.data()};
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    // Reset from this side as well, so that a filter the host never called can't pass on the
    // finished mark of the run before.
    log->finished = 0;
    log->count = 0;
    ASSERT_EQ(filterhost_select_filter(host, index), 1);
    // Taken anew for each run, because the pixels carry over from one run to the next.
    const std::vector<unsigned char> before = pixels;
    const int ran = filterhost_reapply_with_owner(host, &image, owner);
    // Expected of failing filters too: they raise it after their last suite call, whatever error
    // they return.
    EXPECT_EQ(log->finished, 1);
    EXPECT_EQ(answersOf(*log), expected);
    if (row.failure) {
      EXPECT_EQ(ran, 0);
      EXPECT_EQ(filterhost_last_result(host), FILTERHOST_PLUGIN_ERROR);
      EXPECT_EQ(std::string(filterhost_last_error(host)), *row.failure);
      // A failed run must leave the caller's image untouched.
      EXPECT_EQ(pixels, before);
    } else {
      ASSERT_EQ(ran, 1) << filterhost_last_error(host);
      EXPECT_STREQ(filterhost_last_error(host), "");
      for (size_t b = 0; b < pixels.size(); ++b) {
        // The first run inverts and the second inverts back, since 255 - (255 - v) is v: the first
        // byte goes 3, 252, 3.
        ASSERT_EQ(pixels[b], run == 0 ? 255 - original[b] : original[b]) << b;
      }
    }
  }
  filterhost_unload_filters(host);
  filterhost_destroy(host);
  // The window goes last, after the host that was given it.
  DestroyWindow(owner);
}

// GoogleTest accepts only letters, digits and underscores here, so the spaces are dropped: "Use UI
// Hooks Suite" becomes UseUIHooksSuite. Filter names must still differ once stripped.
INSTANTIATE_TEST_SUITE_P(Filters, SuiteTable, ::testing::ValuesIn(cases), [](const auto& info) {
  std::string name;
  for (const char* c = info.param.filter; *c != '\0'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  }
  return name;
});

}  // namespace
