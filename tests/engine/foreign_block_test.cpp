// A parameter block that the host's handle suite did not make, or a pointer that cannot be read
// at all, left in the record by a plug-in: nothing is read or written through it, the
// application goes on, and the next save or restore over a real block works.
#include <gtest/gtest.h>

#include <windows.h>

#include "engine/ProbeSupport.h"
#include "support/TestSupport.h"

namespace {

using testsupport::Host;
using testsupport::Image;

// The fixture's block kinds.
constexpr int hostBlock = 0;

constexpr int blockSize = 24;

struct UntrustedBlock {
  const char* name;
  int kind;
  bool saved;  // false: no blob at all; true: a blob that carries no parameter bytes
};
// A handle that is not one of the host's live ones is saved as no bytes, whether it can be read
// (a platform handle, a disposed host handle) or not: the host never reads through it.
const UntrustedBlock untrustedBlocks[] = {
    {"an address that cannot be read", 1, true},
    {"a moveable platform handle", 2, true},
    {"a host handle already disposed of", 3, true},
};

void setBlockKind(int kind) {
  static HMODULE module =
      LoadLibraryA((testsupport::fixtureFolder("engine-foreign") + "\\engine_foreign_block.8bf").c_str());
  ASSERT_NE(module, nullptr);
  auto set = reinterpret_cast<void (*)(int)>(reinterpret_cast<void*>(GetProcAddress(module, "setBlockKind")));
  ASSERT_NE(set, nullptr);
  set(kind);
}

struct Blob {
  unsigned char* bytes = reinterpret_cast<unsigned char*>(1);  // sentinels: getState must clear them
  int size = -7;
  ~Blob() {
    if (bytes != reinterpret_cast<unsigned char*>(1)) filterhost_free_state(bytes);
  }
};

class ForeignBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    setBlockKind(hostBlock);
    useForeignCatalog(host);
    ASSERT_TRUE(host.select("Foreign Block"));
  }
  void TearDown() override { setBlockKind(hostBlock); }
  static void useForeignCatalog(const Host& which) {
    testsupport::loadCatalog(which.handle, testsupport::fixtureFolder("engine-foreign"));
  }
  // Runs the filter once, leaving a block of the given kind, and checks the inverted output.
  void runLeaving(int kind) {
    setBlockKind(kind);
    Image image(3, 5);
    ASSERT_TRUE(host.reapply(image));
    for (size_t i = 0; i < image.bytes.size(); ++i) {
      ASSERT_EQ(image.bytes[i], 255 - testsupport::patternAt(i)) << "byte " << i;
    }
  }
  Host host;
};

TEST_F(ForeignBlock, SavingOverABlockTheHostDidNotMakeReadsNothingThroughIt) {
  runLeaving(hostBlock);
  Blob real;
  filterhost_get_state(host.handle, &real.bytes, &real.size);
  ASSERT_NE(real.bytes, nullptr);
  ASSERT_GT(real.size, blockSize);

  for (const UntrustedBlock& block : untrustedBlocks) {
    SCOPED_TRACE(block.name);
    runLeaving(block.kind);
    Blob saved;
    filterhost_get_state(host.handle, &saved.bytes, &saved.size);
    if (block.saved) {
      // The same name and path, and none of the block's bytes.
      EXPECT_NE(saved.bytes, nullptr);
      EXPECT_EQ(saved.size, real.size - blockSize);
    } else {
      EXPECT_EQ(saved.bytes, nullptr);
      EXPECT_EQ(saved.size, 0);
    }

    // The host is unharmed: a run over a real block saves it whole again.
    runLeaving(hostBlock);
    Blob again;
    filterhost_get_state(host.handle, &again.bytes, &again.size);
    ASSERT_NE(again.bytes, nullptr);
    EXPECT_EQ(again.size, real.size);
  }
}

// A restore calls no plug-in code, so whatever block a plug-in would leave cannot spoil it: the
// host's own block with the saved bytes is attached and saved again, and the run goes on.
TEST_F(ForeignBlock, ARestoreAttachesTheHostsBlockWhateverThePluginWouldLeave) {
  runLeaving(hostBlock);
  Blob saved;
  filterhost_get_state(host.handle, &saved.bytes, &saved.size);
  ASSERT_NE(saved.bytes, nullptr);

  for (const UntrustedBlock& block : untrustedBlocks) {
    SCOPED_TRACE(block.name);
    Host restoring;
    useForeignCatalog(restoring);
    setBlockKind(block.kind);
    EXPECT_EQ(filterhost_set_state(restoring.handle, saved.bytes), 0);
    Blob again;
    filterhost_get_state(restoring.handle, &again.bytes, &again.size);
    ASSERT_NE(again.bytes, nullptr);
    EXPECT_EQ(again.size, saved.size);
    Image image(2, 2);
    EXPECT_TRUE(restoring.reapply(image));
  }
  setBlockKind(hostBlock);
}

}  // namespace
