// A refused argument changes nothing: after each one the host still holds the same filter with
// the same settings, and a valid reapply runs it without asking for settings again.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/ProbeSupport.h"

namespace {

using testsupport::Host;
using testsupport::Image;

constexpr int key = 0x2B;  // the Keyed Invert block made on the first run

std::vector<unsigned char> savedState(filterhost_host* host) {
  unsigned char* blob = nullptr;
  int size = 0;
  filterhost_get_state(host, &blob, &size);
  std::vector<unsigned char> bytes(blob, blob + (blob != nullptr ? size : 0));
  filterhost_free_state(blob);
  return bytes;
}

// What a test's code does inside the probe's first continue call: the application, reached from
// a plug-in's message loop, calls the library during the run.
struct DuringRun {
  std::function<int()> call;
  int returned = -99;
  int result = -1;
  filterhost_host* host = nullptr;
};

void callDuringRun(void* context) {
  auto* during = static_cast<DuringRun*>(context);
  during->returned = during->call();
  during->result = filterhost_last_result(during->host);
}

struct RefusedCase {
  const char* what;
  // Makes the refused call on host (image is a valid 3 x 3 image to spoil as needed) and returns
  // what the library returned.
  std::function<int(filterhost_host* host, Image& image)> call;
  int expectedReturn;
  bool duringRun;  // made inside a run of the same host
};

int reapplyWith(filterhost_host* host, Image& image, int byteCount, int rows, int columns, bool pixels) {
  filterhost_image spoiled{byteCount, rows, columns, pixels ? image.bytes.data() : nullptr};
  return filterhost_reapply(host, &spoiled);
}

const RefusedCase refusedCases[] = {
    {"reapply, no image", [](filterhost_host* h, Image&) { return filterhost_reapply(h, nullptr); }, 0, false},
    {"reapply, null pixels", [](filterhost_host* h, Image& i) { return reapplyWith(h, i, 27, 3, 3, false); }, 0, false},
    {"reapply, byteCount one short", [](filterhost_host* h, Image& i) { return reapplyWith(h, i, 26, 3, 3, true); }, 0,
     false},
    {"reapply, no rows", [](filterhost_host* h, Image& i) { return reapplyWith(h, i, 0, 0, 3, true); }, 0, false},
    {"reapply, columns beyond int16",
     [](filterhost_host* h, Image& i) { return reapplyWith(h, i, 27, 1, 40000, true); }, 0, false},
    {"select_and_apply, no image",
     [](filterhost_host* h, Image&) { return filterhost_select_and_apply(h, nullptr, nullptr); }, 0, false},
    {"select_filter, index outside the catalog",
     [](filterhost_host* h, Image&) { return filterhost_select_filter(h, 999); }, 0, false},
    {"set_state, malformed blob",
     [](filterhost_host* h, Image&) {
       const unsigned char blob[24] = {24, 0, 0, 0, 99, 0, 0, 0};
       return filterhost_set_state(h, blob);
     },
     FILTERHOST_SET_STATE_MALFORMED_BLOB, false},
    {"set_state_sized, size other than the blob's own",
     [](filterhost_host* h, Image&) {
       std::vector<unsigned char> blob = savedState(h);
       blob.push_back(0);
       return filterhost_set_state_sized(h, blob.data(), static_cast<int>(blob.size()));
     },
     FILTERHOST_SET_STATE_MALFORMED_BLOB, false},
    {"set_state_sized, truncated",
     [](filterhost_host* h, Image&) {
       std::vector<unsigned char> blob = savedState(h);
       return filterhost_set_state_sized(h, blob.data(), static_cast<int>(blob.size()) - 1);
     },
     FILTERHOST_SET_STATE_MALFORMED_BLOB, false},
    {"get_state, nowhere to put the blob",
     [](filterhost_host* h, Image&) {
       filterhost_get_state(h, nullptr, nullptr);
       return 0;
     },
     0, false},
    {"reapply during a run", [](filterhost_host* h, Image& i) { return filterhost_reapply(h, &i.view); }, 0, true},
    {"set_state during a run",
     [](filterhost_host* h, Image&) {
       std::vector<unsigned char> blob = savedState(h);
       return filterhost_set_state(h, blob.data());
     },
     FILTERHOST_SET_STATE_RESTORE_FAILED, true},
    {"unload_filters during a run",
     [](filterhost_host* h, Image&) {
       filterhost_unload_filters(h);
       return filterhost_filters_loaded(h);
     },
     1, true},
};

TEST(RefusedArgument, LeavesTheHostAsItWasAndTheNextReapplyRunsTheSameSettings) {
  for (const RefusedCase& row : refusedCases) {
    SCOPED_TRACE(row.what);
    Host host;
    testsupport::loadCatalog(host.handle, probe::folder());
    probe::setBlockKey(key);
    ASSERT_TRUE(host.select("Keyed Invert"));
    Image first(3, 3);
    ASSERT_TRUE(host.reapply(first));
    probe::setBlockKey(0x77);  // a block made anew would carry this key
    const std::vector<unsigned char> stateBefore = savedState(host.handle);
    ASSERT_FALSE(stateBefore.empty());

    Image image(3, 3);
    const std::vector<unsigned char> original = image.bytes;
    if (row.duringRun) {
      DuringRun during{[&] { return row.call(host.handle, image); }, -99, -1, host.handle};
      probe::setCallDuringContinue(callDuringRun, &during);
      Image outer(3, 3);
      const bool outerRan = host.reapply(outer);
      probe::setCallDuringContinue(nullptr, nullptr);
      EXPECT_TRUE(outerRan) << "the run in progress goes on";
      EXPECT_EQ(during.returned, row.expectedReturn);
      EXPECT_EQ(during.result, FILTERHOST_REFUSED_ARGUMENT);
    } else {
      EXPECT_EQ(row.call(host.handle, image), row.expectedReturn);
      EXPECT_EQ(filterhost_last_result(host.handle), FILTERHOST_REFUSED_ARGUMENT);
      EXPECT_STRNE(filterhost_last_error(host.handle), "");
    }
    EXPECT_EQ(image.bytes, original);
    EXPECT_STREQ(filterhost_filter_name(host.handle), "Keyed Invert");
    EXPECT_EQ(savedState(host.handle), stateBefore) << "the same instance with the same settings";

    probe::reset();
    EXPECT_TRUE(host.reapply(image)) << filterhost_last_error(host.handle);
    EXPECT_EQ(probe::selectors(), "2 3 4 4 5") << "no settings asked for again";
    EXPECT_EQ(image.bytes, probe::expectedOutput(3, 3, 3, key));
  }
}

}  // namespace
