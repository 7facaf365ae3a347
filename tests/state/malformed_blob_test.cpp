// setState with malformed blobs: each one refused with -3 before anything is restored, the host
// left as it was, and no read past the blob's own bytes (each blob is allocated to its exact size).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "StateSupport.h"
#include "support/TestSupport.h"

using namespace statetest;
using namespace testsupport;

namespace {

// Starts from a well-formed blob for "BlockHold", a filter that exists: a check that is
// missing shows as a successful restore instead of -3.
struct Bytes {
  std::vector<unsigned char> blob = makeBlob(settingsBlock(1, 8), "C:\\p.8bf", "BlockHold", 90);
  // Offsets in that blob: P = 8, M = 9, N = 10.
  static constexpr size_t parameterLengthAt = 4, pathLengthAt = 16, nameLengthAt = 29, nameAt = 33, keyAt = 43;
  Bytes& set(size_t offset, int32_t value) {
    std::memcpy(blob.data() + offset, &value, sizeof value);
    return *this;
  }
  Bytes& byte(size_t offset, unsigned char value) {
    blob[offset] = value;
    return *this;
  }
  Bytes& grow(size_t count) {
    blob.insert(blob.end(), count, 'n');
    return *this;
  }
};

}  // namespace

TEST(MalformedBlob, RefusedWithMinusThreeAndTheHostUnchanged) {
  const int32_t total = static_cast<int32_t>(Bytes().blob.size());
  ASSERT_EQ(Bytes().blob.size(), Bytes::keyAt + 4);
  struct Case {
    const char* what;
    std::vector<unsigned char> blob;
  } cases[] = {
      {"totalSize below the five numbers", Bytes().set(0, 19).blob},
      {"totalSize negative", Bytes().set(0, -1).blob},
      {"totalSize absurdly large", Bytes().set(0, 0x7FFFFFFF).blob},
      {"totalSize cuts off the saved instance id", Bytes().set(0, total - 2).blob},
      {"totalSize beyond the last field", Bytes().set(0, total + 4).grow(4).blob},
      {"parameterLength negative", Bytes().set(Bytes::parameterLengthAt, -8).blob},
      {"parameterLength past totalSize", Bytes().set(Bytes::parameterLengthAt, total).blob},
      {"parameterLength near 2^31", Bytes().set(Bytes::parameterLengthAt, 0x7FFFFFF0).blob},
      {"pathLength negative", Bytes().set(Bytes::pathLengthAt, -9).blob},
      {"pathLength past totalSize", Bytes().set(Bytes::pathLengthAt, 0x7FFFFFFF).blob},
      {"nameLength 0", Bytes().set(Bytes::nameLengthAt, 0).blob},
      {"nameLength negative", Bytes().set(Bytes::nameLengthAt, -10).blob},
      {"nameLength 257", Bytes().set(0, total + 247).set(Bytes::nameLengthAt, 257).grow(247).blob},
      {"nameLength past totalSize", Bytes().set(Bytes::nameLengthAt, 15).blob},
      {"name without its zero byte", Bytes().byte(Bytes::nameAt + 9, 'X').blob},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    const std::unique_ptr<unsigned char[]> exact(new unsigned char[row.blob.size()]);
    std::memcpy(exact.get(), row.blob.data(), row.blob.size());

    Host host;
    loadCatalog(host.handle, folder());
    Image image;
    ASSERT_TRUE(host.selectAndRun("BlockHold", image));
    const int held = host.fields().state.instanceId();
    EXPECT_EQ(filterhost_set_state(host.handle, exact.get()), FILTERHOST_SET_STATE_MALFORMED_BLOB);
    EXPECT_EQ(filterhost_last_result(host.handle), FILTERHOST_REFUSED_ARGUMENT);
    // A refused blob changes nothing: the filter held before still runs.
    EXPECT_EQ(host.fields().state.instanceId(), held);
    EXPECT_TRUE(host.fields().state.hasSelection());
    EXPECT_STREQ(filterhost_filter_name(host.handle), "BlockHold");
    EXPECT_EQ(filterhost_reapply(host.handle, &image.view), 1);

    testsupport::HostPtr plain = testsupport::newHost();
    EXPECT_EQ(plain->setState(exact.get()), -3);
  }
  // The unchanged blob restores: each row above fails for its one change.
  Host host;
  loadCatalog(host.handle, folder());
  EXPECT_EQ(filterhost_set_state(host.handle, Bytes().blob.data()), 0);
}

TEST(MalformedBlob, NullBlobIsRefused) {
  Host host;
  EXPECT_EQ(filterhost_set_state(host.handle, nullptr), -3);
  EXPECT_EQ(host.fields().state.instanceId(), -1);
}
