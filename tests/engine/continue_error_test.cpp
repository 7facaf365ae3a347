// An error from continue fails the whole run: the strips finished before it never reach the
// caller, finish is still sent, and the report carries the plug-in's code and its own message.
// userCanceledErr is a cancel, not an error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ProbeSupport.h"

namespace {

using testsupport::Host;
using testsupport::Image;

constexpr int rows = 6, columns = 4;  // three strips of two rows

struct ContinueCase {
  const char* what;
  int call;  // which continue call fails: 0 first, 1 middle, 2 last
  int code;
  const char* message;  // what the plug-in puts in errorString, or null
  const char* selectors;
  int result;
  const char* text;
};

const ContinueCase cases[] = {
    {"first strip", 0, -30, nullptr, "1 2 3 4 5", FILTERHOST_PLUGIN_ERROR,
     "filter 'Tunable Continue Error' failed: the plug-in reported error -30"},
    {"middle strip, with a message", 1, -30901, "Out of gold\r\ntoday", "1 2 3 4 4 5", FILTERHOST_PLUGIN_ERROR,
     "filter 'Tunable Continue Error' failed: Out of gold  today (the plug-in reported error -30901)"},
    {"last strip", 2, -108, nullptr, "1 2 3 4 4 4 5", FILTERHOST_PLUGIN_ERROR,
     "filter 'Tunable Continue Error' failed: the plug-in reported error -108"},
    {"cancel in the middle strip", 1, -128, nullptr, "1 2 3 4 4 5", FILTERHOST_CANCELLED,
     "filter 'Tunable Continue Error' was cancelled"},
};

TEST(ContinueError, FailsTheRunWithTheImageUntouchedAndThePluginsCode) {
  Host host;
  testsupport::loadCatalog(host.handle, probe::folder());
  for (const ContinueCase& row : cases) {
    SCOPED_TRACE(row.what);
    probe::reset();
    probe::setContinueFailure(row.call, row.code, row.message);
    ASSERT_TRUE(host.select("Tunable Continue Error"));
    Image image(rows, columns);
    const std::vector<unsigned char> original = image.bytes;
    EXPECT_FALSE(host.reapply(image));
    EXPECT_EQ(image.bytes, original) << "no strip may reach the caller";
    EXPECT_EQ(probe::selectors(), row.selectors) << "finish follows the failed continue";
    filterhost_error_info info{};
    ASSERT_EQ(filterhost_get_error_info(host.handle, &info), 1);
    EXPECT_EQ(info.result, row.result);
    EXPECT_EQ(info.pluginError, row.code);
    EXPECT_EQ(info.selector, 4);
    EXPECT_STREQ(filterhost_last_error(host.handle), row.text);
  }
  probe::setContinueFailure(-1, 0, nullptr);

  // After all that the filter runs to its end.
  probe::reset();
  ASSERT_TRUE(host.select("Tunable Continue Error"));
  Image image(rows, columns);
  EXPECT_TRUE(host.reapply(image));
  EXPECT_EQ(filterhost_last_result(host.handle), FILTERHOST_OK);
  EXPECT_STREQ(filterhost_last_error(host.handle), "");
  EXPECT_EQ(image.bytes, probe::expectedOutput(rows, columns, rows, 0xFF));
}

}  // namespace
