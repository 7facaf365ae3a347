// The nextFilterName protocol over a real catalog of three entries: the restart call, names and
// indices in catalog order, one process-wide position, and calls outside the protocol.
#include <gtest/gtest.h>

#include <cstring>

#include "catalog/CatalogView.h"
#include "host/FilterHostInternal.h"
#include "support/TestSupport.h"

namespace catalogtest {
namespace {

constexpr char sentinel = 0x5A;
constexpr int untouchedCursor = 777;

struct Step {
  std::string name;  // empty with written == false: the buffer must keep its sentinel
  bool written;
  int cursor;
  bool more;
};

class Enumeration : public testing::Test {
 protected:
  void SetUp() override {
    freshCatalog(first.get());
    first->loadFilters(caseFolder("several").c_str());
    ASSERT_EQ(filterhost_filter_count(asC(first.get())), 3);
  }

  // One call with the given cursor, from a sentinel-filled buffer, checked against the step.
  static void call(FilterHost* host, int cursorIn, const Step& expected) {
    char buffer[300];
    std::memset(buffer, sentinel, sizeof buffer);
    int cursor = cursorIn;
    bool more = !expected.more;
    static_cast<FilterHostInternal*>(host)->nextFilterName(buffer, &cursor, &more);
    if (expected.written) {
      EXPECT_EQ(std::string(buffer), expected.name);
    } else {
      for (size_t i = 0; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], sentinel) << "byte " << i;
    }
    EXPECT_EQ(cursor, expected.cursor);
    EXPECT_EQ(more, expected.more);
  }

  testsupport::HostPtr first = testsupport::newHost();
  testsupport::HostPtr second = testsupport::newHost();
};

TEST_F(Enumeration, RestartWritesNothingAndTellsWhetherEntriesExist) { call(first.get(), -1, {"", false, -1, true}); }

TEST_F(Enumeration, NamesAndIndicesInCatalogOrder) {
  call(first.get(), -1, {"", false, -1, true});
  call(first.get(), 0, {"Text Named", true, 0, true});
  call(first.get(), 0, {"First Number", true, 1, true});
  call(first.get(), 0, {"Second Number", true, 2, false});
}

TEST_F(Enumeration, AnyCursorOtherThanRestartAdvances) {
  call(first.get(), -1, {"", false, -1, true});
  call(first.get(), 2, {"Text Named", true, 0, true});
  call(first.get(), -7, {"First Number", true, 1, true});
}

TEST_F(Enumeration, InterleavedEnumerationsShareOnePosition) {
  call(first.get(), -1, {"", false, -1, true});
  call(first.get(), 0, {"Text Named", true, 0, true});
  call(second.get(), 0, {"First Number", true, 1, true});
  call(first.get(), 0, {"Second Number", true, 2, false});
  // A restart through either object moves the one position back.
  call(second.get(), -1, {"", false, -1, true});
  call(first.get(), 0, {"Text Named", true, 0, true});
}

TEST_F(Enumeration, PastTheLastEntryNothingIsWritten) {
  call(first.get(), -1, {"", false, -1, true});
  call(first.get(), 0, {"Text Named", true, 0, true});
  call(first.get(), 0, {"First Number", true, 1, true});
  call(first.get(), 0, {"Second Number", true, 2, false});
  call(first.get(), untouchedCursor, {"", false, untouchedCursor, false});
  call(first.get(), untouchedCursor, {"", false, untouchedCursor, false});
  // The position stayed on the last entry: a restart still starts from the first.
  call(first.get(), -1, {"", false, -1, true});
  call(first.get(), 0, {"Text Named", true, 0, true});
}

// The position outlives an unload; with fewer entries than it, nothing is read and the more
// flag is false, so a caller looping on the flag stops.
TEST_F(Enumeration, PositionBeyondAnEmptiedCatalogReadsNothing) {
  call(first.get(), -1, {"", false, -1, true});
  call(first.get(), 0, {"Text Named", true, 0, true});
  first->unloadFilters();
  call(first.get(), untouchedCursor, {"", false, untouchedCursor, false});
  call(first.get(), -1, {"", false, -1, false});
}

}  // namespace
}  // namespace catalogtest
