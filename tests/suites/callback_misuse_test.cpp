// Plug-ins that misuse the host's descriptor, handle and buffer callbacks: each closed,
// twice-closed, other-kind or foreign reference gets an error code (or a null, or is left alone
// where the procedure returns nothing), the run goes on to its end, and the host runs the next
// filter. Run again with the filters out of process.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "filterhost/filterhost_c.h"
#include "suites/misuse/CallbackMisuse.h"
#include "support/SharedLog.h"
#include "support/TestSupport.h"

namespace {

constexpr int paramErr = -50;
constexpr int nilHandleErr = -111;

struct MisuseCase {
  const char* filter;
  std::vector<int> answers;  // the log's first answers, in the order the filter made its calls
};

void PrintTo(const MisuseCase& row, std::ostream* out) { *out << row.filter; }

const MisuseCase cases[] = {
    // close; put integer and float through the closed token
    {"Put After Close", {0, paramErr, paramErr}},
    // close; close again; no second descriptor handed out
    {"Close Write Twice", {0, paramErr, 1}},
    // opened; close; close again
    {"Close Read Twice", {1, 0, paramErr}},
    // getKey; close; getKey and getInteger through the closed token; open on a disposed descriptor
    {"Read After Close", {1, 0, 0, paramErr, 1}},
    // put, close write, close read, get through garbage; a read token put to, a write token
    // closed as a reader; the two then closed as what they are
    {"Foreign Tokens", {paramErr, paramErr, paramErr, paramErr, paramErr, paramErr, 0, 0}},
    // made; after two disposals: size, resize, lock; put as text
    {"Dispose Handle Twice", {1, 0, nilHandleErr, 1, nilHandleErr}},
    // a forged record: size, resize, lock; an unmapped address: size, lock; the forged record
    // left as it was; put as text
    {"Foreign Handles", {0, nilHandleErr, 1, 0, 1, 1, nilHandleErr}},
    // allocated; after two frees, locking gives nothing
    {"Free Buffer Twice", {0, 1}},
    // garbage and an unmapped address lock to nothing; the garbage left as it was
    {"Foreign Buffers", {1, 1, 1}},
};

std::string folder() { return testsupport::fixtureFolder("callback-misuse"); }

int indexOf(filterhost_host* host, const std::string& name) {
  for (int i = 0; i < filterhost_filter_count(host); ++i) {
    if (filterhost_filter_name_at(host, i) == name) return i;
  }
  return -1;
}

class CallbackMisuse : public ::testing::TestWithParam<MisuseCase> {};

TEST_P(CallbackMisuse, GetsErrorCodesAndTheRunEndsNormally) {
  const MisuseCase& misuse = GetParam();
  SharedLog<MisuseLog> log("callback_misuse.8bf");
  log->finished = 0;
  filterhost_host* host = filterhost_create();
  filterhost_unload_filters(host);
  filterhost_load_filters(host, folder().c_str());
  const int index = indexOf(host, misuse.filter);
  ASSERT_GE(index, 0);
  constexpr int rows = 4, columns = 5;
  std::vector<unsigned char> pixels(rows * columns * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 11 + 3);
  const std::vector<unsigned char> original = pixels;
  filterhost_image image{rows * columns * 3, rows, columns, pixels.data()};
  // Twice: the second run finds the tables as the first misuse left them.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    ASSERT_EQ(filterhost_select_filter(host, index), 1);
    ASSERT_EQ(filterhost_reapply(host, &image), 1) << filterhost_last_error(host);
    EXPECT_EQ(log->finished, 1);
    for (size_t i = 0; i < misuse.answers.size(); ++i) {
      EXPECT_EQ(log->answers[i], misuse.answers[i]) << "answer " << i;
    }
    for (size_t b = 0; b < pixels.size(); ++b) {
      ASSERT_EQ(pixels[b], run == 0 ? 255 - original[b] : original[b]) << b;
    }
  }
  filterhost_unload_filters(host);
  filterhost_destroy(host);
}

INSTANTIATE_TEST_SUITE_P(Cases, CallbackMisuse, ::testing::ValuesIn(cases), [](const auto& info) {
  std::string name;
  for (const char* c = info.param.filter; *c != '\0'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  }
  return name;
});

}  // namespace
