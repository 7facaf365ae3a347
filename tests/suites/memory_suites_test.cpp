// The buffer and handle suites, called through the tables of a real record exactly as a plug-in
// calls them: blocks, sizes, moves on resize, zero fill, null and dead handles, free space.
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "ProbeRun.h"

namespace {

using namespace probe;

// Each test takes both table addresses from the shared ProbeRun before its body starts, then
// reaches the procedures through the accessors below. An accessor only returns the procedure's
// address, so a call needs two pairs of parentheses: allocateBuffer()(4096, &id) first reads slot
// 0, then calls it.
class MemorySuites : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps googletest from running the test body, so no accessor reads a
    // slot through a null table.
    ASSERT_TRUE(ProbeRun::get().ready()) << ProbeRun::get().failure();
    buffers = ProbeRun::get().address(bufferProcsOffset);
    handles = ProbeRun::get().address(handleProcsOffset);
    ASSERT_NE(buffers, nullptr);
    ASSERT_NE(handles, nullptr);
  }

  // The index and the type belong together. The tables are plain const void pointers, so the
  // compiler cannot notice if slot 3 is read with the signature of another procedure.
  AllocateBuffer allocateBuffer() const { return tableSlot<AllocateBuffer>(buffers, 0); }
  LockBuffer lockBuffer() const { return tableSlot<LockBuffer>(buffers, 1); }
  UnlockBuffer unlockBuffer() const { return tableSlot<UnlockBuffer>(buffers, 2); }
  FreeBuffer freeBuffer() const { return tableSlot<FreeBuffer>(buffers, 3); }
  BufferSpace bufferSpace() const { return tableSlot<BufferSpace>(buffers, 4); }

  NewHandle newHandle() const { return tableSlot<NewHandle>(handles, 0); }
  DisposeHandle disposeHandle() const { return tableSlot<DisposeHandle>(handles, 1); }
  GetHandleSize getSize() const { return tableSlot<GetHandleSize>(handles, 2); }
  SetHandleSize setSize() const { return tableSlot<SetHandleSize>(handles, 3); }
  LockHandle lockHandle() const { return tableSlot<LockHandle>(handles, 4); }
  UnlockHandle unlockHandle() const { return tableSlot<UnlockHandle>(handles, 5); }
  RecoverSpace recoverSpace() const { return tableSlot<RecoverSpace>(handles, 6); }

  // A handle's data address as the host's other code takes it: the first word of the record.
  static char* dataWord(Handle handle) { return *handle; }

  // The final | 1 sets the lowest bit of each byte, so no pattern byte is zero and kept data
  // cannot pass for zero fill. With seed 3 the bytes begin 3, 11, 17: 0 + 3, then 7 + 3 = 10 made
  // odd, then 14 + 3.
  static void fillPattern(char* data, int32_t size, int seed) {
    for (int32_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + seed) | 1);
  }
  // Needs the seed given to fillPattern. The expected value is narrowed to char just as it was
  // when written, so values above 127 still compare equal. A size of 0 holds trivially.
  static bool holdsPattern(const char* data, int32_t size, int seed) {
    for (int32_t i = 0; i < size; ++i) {
      if (data[i] != static_cast<char>((i * 7 + seed) | 1)) return false;
    }
    return true;
  }
  // The range is half open: from is checked, to is not. When both are equal nothing is read and
  // the answer is true, which the shrinking resize cases rely on.
  static bool allZero(const char* data, int32_t from, int32_t to) {
    for (int32_t i = from; i < to; ++i) {
      if (data[i] != 0) return false;
    }
    return true;
  }

  const void* buffers = nullptr;
  const void* handles = nullptr;
};

// ---- buffer suite ----

TEST_F(MemorySuites, BufferIsAMoveableBlockNamedByItsHandleAndLockedThroughThePlatform) {
  BufferID id = nullptr;
  ASSERT_EQ(allocateBuffer()(4096, &id), 0);
  ASSERT_NE(id, nullptr);
  // The second argument is 1 here and 0 in the next lock. Both calls must raise the platform's
  // lock count, so the flag does not decide whether the block gets locked.
  char* address = lockBuffer()(id, 1);
  ASSERT_NE(address, nullptr);
  EXPECT_NE(static_cast<void*>(address), id) << "the id is the block's handle, not its address";
  EXPECT_EQ(GlobalSize(id), 4096u);
  // GMEM_LOCKCOUNT masks the count out of the flags. Reading it from the platform shows that the
  // suite locks the block itself and keeps no separate count of its own.
  EXPECT_EQ(GlobalFlags(id) & GMEM_LOCKCOUNT, 1u);
  EXPECT_EQ(lockBuffer()(id, 0), address);
  EXPECT_EQ(GlobalFlags(id) & GMEM_LOCKCOUNT, 2u);
  std::memset(address, 0x5C, 4096);
  unlockBuffer()(id);
  EXPECT_EQ(GlobalFlags(id) & GMEM_LOCKCOUNT, 1u);
  // Freed while still locked once: the platform releases it whatever the count.
  freeBuffer()(id);
  // GlobalSize answers 0 for a handle that no longer names a block, which is how the release is
  // observed.
  EXPECT_EQ(GlobalSize(id), 0u);
}

TEST_F(MemorySuites, BufferOfNegativeSizeFailsWithoutWritingTheId) {
  // INT32_MIN is the edge case: it has no positive counterpart in 32 bits, so a check that negates
  // the size first would not catch it.
  for (int32_t size : {-1, -4096, INT32_MIN}) {
    // The id starts as a recognisable non-null value. Had it started as null, a procedure that
    // stores null on failure would go unnoticed.
    BufferID id = reinterpret_cast<BufferID>(0x5E5E5E5E);
    EXPECT_EQ(allocateBuffer()(size, &id), -108) << size;
    EXPECT_EQ(id, reinterpret_cast<BufferID>(0x5E5E5E5E)) << size;
  }
}

TEST_F(MemorySuites, BufferIsNotClearedWhenLent) {
  // A block given back and asked for again at the same size still shows the earlier bytes: the
  // suite lends memory as the platform has it, without paying for a zero fill.
  constexpr int32_t size = 512;
  BufferID first = nullptr;
  ASSERT_EQ(allocateBuffer()(size, &first), 0);
  std::memset(lockBuffer()(first, 0), 0xC3, size);
  freeBuffer()(first);
  BufferID second = nullptr;
  ASSERT_EQ(allocateBuffer()(size, &second), 0);
  const char* bytes = lockBuffer()(second, 0);
  ASSERT_NE(bytes, nullptr);
  // One non-zero byte is enough for this to pass, so it does not matter if the heap has
  // overwritten part of the block while it was free.
  EXPECT_FALSE(allZero(bytes, 0, size));
  freeBuffer()(second);
}

TEST_F(MemorySuites, NullBufferIdLocksToNullAndIsIgnoredElsewhere) {
  EXPECT_EQ(lockBuffer()(nullptr, 0), nullptr);
  // Unlock and free give no result to compare; for them the test is that they return normally.
  unlockBuffer()(nullptr);
  freeBuffer()(nullptr);
}

TEST_F(MemorySuites, FreeSpaceIsTheAvailableAddressSpaceClampedToInt32) {
  MEMORYSTATUS status{};
  status.dwLength = sizeof(status);
  GlobalMemoryStatus(&status);
  const int32_t space = bufferSpace()();
  EXPECT_GE(space, 0);
  // Exact equality is asked only where clamping applies, and the answer is then 2147483647. Below
  // that limit the available space may change between the two calls, so only the sign is checked.
  if (status.dwAvailVirtual > static_cast<SIZE_T>(INT32_MAX)) {
    EXPECT_EQ(space, INT32_MAX);
  }
}

// ---- handle suite ----

TEST_F(MemorySuites, NewHandleIsAStableMarkedRecordOverAZeroFilledBlockOfTheSizeAsked) {
  // Size 0 is a valid request: it must still give a handle and a non-null data address. The
  // largest size is 1048576 bytes.
  for (int32_t size : {0, 1, 12, 4096, 1 << 20}) {
    Handle handle = newHandle()(size);
    ASSERT_NE(handle, nullptr) << size;
    const auto* record = reinterpret_cast<const unsigned char*>(handle);
    // The signature 'FOTO' is the 32-bit value 0x464F544F; stored lowest byte first it lies in
    // memory as 4F 54 4F 46. It follows the 8-byte data address, hence offset 8.
    const unsigned char foto[4] = {0x4F, 0x54, 0x4F, 0x46};
    EXPECT_EQ(std::memcmp(record + 8, foto, 4), 0) << "signature of a handle of " << size;
    char* data = lockHandle()(handle, 0);
    ASSERT_NE(data, nullptr) << size;
    // Code that dereferences the handle and code that locks it must see the same block.
    EXPECT_EQ(data, dataWord(handle)) << size;
    EXPECT_EQ(getSize()(handle), size);
    EXPECT_TRUE(allZero(data, 0, size)) << size;
    disposeHandle()(handle);
  }
}

TEST_F(MemorySuites, NegativeSizesFailAndLeaveTheHandleAsItWas) {
  for (int32_t size : {-1, -100, INT32_MIN}) {
    EXPECT_EQ(newHandle()(size), nullptr) << size;

    // Each round makes its own handle, so damage done by one negative size cannot affect the check
    // of the next.
    Handle handle = newHandle()(64);
    ASSERT_NE(handle, nullptr);
    char* before = dataWord(handle);
    fillPattern(before, 64, 3);
    EXPECT_EQ(setSize()(handle, size), -108) << size;
    EXPECT_EQ(dataWord(handle), before) << size;
    EXPECT_EQ(getSize()(handle), 64) << size;
    EXPECT_TRUE(holdsPattern(before, 64, 3)) << size;
    disposeHandle()(handle);
  }
}

struct Resize {
  const char* what;
  int32_t from;
  int32_t to;
};
void PrintTo(const Resize& c, std::ostream* out) { *out << c.what << ": " << c.from << " -> " << c.to; }

class HandleResize : public MemorySuites, public ::testing::WithParamInterface<Resize> {};

TEST_P(HandleResize, KeepsTheLeadingBytesZeroFillsGrowthAndNamesTheNewAddress) {
  const Resize& resize = GetParam();
  Handle handle = newHandle()(resize.from);
  ASSERT_NE(handle, nullptr);
  fillPattern(dataWord(handle), resize.from, 11);
  ASSERT_EQ(setSize()(handle, resize.to), 0);
  // The address is fetched only after the resize, because the block may have moved; one taken
  // before setSize could be stale.
  char* data = lockHandle()(handle, 0);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data, dataWord(handle));
  EXPECT_EQ(getSize()(handle), resize.to);
  // The smaller size bounds what must survive. From 16 to 17, bytes 0 to 15 keep the pattern and
  // byte 16 must be zero. From 4096 to 10, ten bytes are compared and the zero range from 10 to 10
  // is empty.
  const int32_t kept = resize.from < resize.to ? resize.from : resize.to;
  EXPECT_TRUE(holdsPattern(data, kept, 11));
  EXPECT_TRUE(allZero(data, kept, resize.to));
  disposeHandle()(handle);
}

INSTANTIATE_TEST_SUITE_P(Cases, HandleResize,
                         ::testing::Values(Resize{"GrowByOne", 16, 17}, Resize{"GrowFar", 16, 300000},
                                           Resize{"Shrink", 4096, 10}, Resize{"SameSize", 100, 100},
                                           Resize{"ToZero", 64, 0}, Resize{"FromZero", 0, 32}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(MemorySuites, GrowthAfterAShrinkIsZeroFilledAgain) {
  // The shrunk-away bytes may still lie in the block; growing must not bring them back.
  Handle handle = newHandle()(4096);
  ASSERT_NE(handle, nullptr);
  std::memset(dataWord(handle), 0xEE, 4096);
  ASSERT_EQ(setSize()(handle, 16), 0);
  ASSERT_EQ(setSize()(handle, 4096), 0);
  const char* data = dataWord(handle);
  // Byte 15 is the last one kept by the shrink and byte 16 the first one regrown, so the two
  // checks meet exactly at the boundary. The cast matters where char is signed: 0xEE would
  // otherwise compare as -18.
  EXPECT_EQ(static_cast<unsigned char>(data[15]), 0xEEu);
  EXPECT_TRUE(allZero(data, 16, 4096));
  disposeHandle()(handle);
}

TEST_F(MemorySuites, LockingCountsNothingAndTheAddressStaysUntilAResize) {
  Handle handle = newHandle()(32);
  ASSERT_NE(handle, nullptr);
  char* first = lockHandle()(handle, 1);
  char* second = lockHandle()(handle, 0);
  EXPECT_EQ(first, second);
  unlockHandle()(handle);
  unlockHandle()(handle);
  unlockHandle()(handle);  // more unlocks than locks change nothing either
  EXPECT_EQ(lockHandle()(handle, 0), first);
  std::memset(first, 0x42, 32);
  // Asking for a megabyte of space must neither move nor shrink a live handle, even one with no
  // lock outstanding. The three checks below cover its address, size and last byte.
  recoverSpace()(1 << 20);
  EXPECT_EQ(dataWord(handle), first);
  EXPECT_EQ(getSize()(handle), 32);
  EXPECT_EQ(first[31], 0x42);
  disposeHandle()(handle);
}

TEST_F(MemorySuites, NullHandleIsAnsweredWithoutTouchingMemory) {
  disposeHandle()(nullptr);
  EXPECT_EQ(getSize()(nullptr), 0);
  // A bad handle gives -111, while a negative size on a good handle gives -108, so a caller can
  // tell the two apart.
  EXPECT_EQ(setSize()(nullptr, 10), -111);
  EXPECT_EQ(lockHandle()(nullptr, 0), nullptr);
  unlockHandle()(nullptr);
}

TEST_F(MemorySuites, RecordWithoutTheMarkIsNotDisposedResizedOrMeasured) {
  // What a plug-in holding a disposed handle or one it made itself passes: a record whose
  // signature is not 'FOTO'. The block it names belongs to someone else and must survive.
  char* block = static_cast<char*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 48));
  ASSERT_NE(block, nullptr);
  std::memset(block, 0x33, 48);
  // Twelve bytes are just enough for the 8-byte address and the 4-byte signature at offset 8. The
  // signature stays zero, so the suite can inspect it without reading past the array.
  unsigned char record[12] = {};
  std::memcpy(record, &block, sizeof(block));
  auto foreign = reinterpret_cast<Handle>(record);

  EXPECT_EQ(getSize()(foreign), 0);
  EXPECT_EQ(setSize()(foreign, 4096), -111);
  EXPECT_EQ(lockHandle()(foreign, 0), nullptr);
  disposeHandle()(foreign);
  // The record itself must be unchanged too: dispose may not clear the address in a record it does
  // not recognise.
  EXPECT_EQ(std::memcmp(record, &block, sizeof(block)), 0);
  // A GMEM_FIXED block's address is also its handle, so GlobalSize and GlobalFree can take the
  // pointer directly.
  EXPECT_EQ(GlobalSize(block), 48u) << "the foreign block was freed or resized";
  EXPECT_EQ(block[47], 0x33);
  GlobalFree(block);
}

}  // namespace
