// The basic suite as a plug-in reaches it through its record: the suites it hands out by name and
// version (the handle suite over the record's own handles, the buffer suite), the documented
// error for any other, its boolean token comparison, and its memory blocks, each procedure
// refusing arguments that are not its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ProbeRun.h"

namespace {

using namespace probe;

constexpr int32_t noError = 0;
// Each error is four ASCII characters packed into an int32 with the first in the highest byte: 'S'
// 0x53, '!' 0x21, 'F' 0x46, 'd' 0x64. The host must return exactly these values, since the tests
// compare the whole number.
constexpr int32_t suiteNotFound = 0x53214664;  // 'S!Fd'
constexpr int32_t badParameter = 0x5061726D;   // 'Parm'
constexpr int32_t unimplemented = 0x21494D50;  // '!IMP'
// Suite names are matched whole and with their case: the not-found test drops the last letter of
// this one, then lowers its case, and expects both to be refused.
const char* const handleSuite = "Photoshop Handle Suite for Plug-ins";
const char* const bufferSuite = "Photoshop Buffer Suite for Plug-ins";

using Acquire = int32_t (*)(const char*, int32_t, const void**);
using Release = int32_t (*)(const char*, int32_t);
using IsEqual = int32_t (*)(const char*, const char*);
using Allocate = int32_t (*)(size_t, void**);
using Free = int32_t (*)(void*);
using Reallocate = int32_t (*)(void*, size_t, void**);
using Undefined = int32_t (*)();
using SetLock = void (*)(Handle, unsigned char, char**, unsigned char*);
using NewBuffer = char* (*)(uint32_t*, uint32_t);
using DisposeBuffer = void (*)(char**);
using BufferSize = uint32_t (*)(char*);
using BufferFreeSpace = uint32_t (*)();

// Slot `index` of a table without a header (the basic suite and the suites it hands out).
template <class Procedure>
Procedure slotOf(const void* table, int index) {
  // Unlike tableSlot, no 8 header bytes are skipped, so slot 3 lies at byte 24. Neither the index
  // nor the type is checked: the caller has to name the calling shape that belongs to the slot, or
  // the call passes its arguments wrongly.
  return readAt<Procedure>(table, 8 * index);
}

// All the tests share the one ProbeRun, so its host and loaded module outlive each test. The
// suites are called after the probe's run has returned, through addresses its record held at
// start.
class BasicSuite : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running. That matters because the accessors
  // below read through a record pointer that stays null when the probe did not get ready.
  void SetUp() override { ASSERT_TRUE(ProbeRun::get().ready()) << ProbeRun::get().failure(); }
  const void* basic() const { return ProbeRun::get().address(sSPBasicOffset); }
  const void* handleProcs() const { return ProbeRun::get().address(handleProcsOffset); }
  // The arguments go through unchanged, so a test can hand the suite a null name or a null out
  // pointer and see its own answer.
  int32_t acquire(const char* name, int32_t version, const void** suite) const {
    return slotOf<Acquire>(basic(), 0)(name, version, suite);
  }
  int32_t release(const char* name, int32_t version) const { return slotOf<Release>(basic(), 1)(name, version); }
};

// The handle suite's two versions and the record's procedures are three views of one set of
// handles: what one makes, the others read, resize and dispose of.
TEST_F(BasicSuite, HandleSuiteVersionsOneAndTwoWorkOnTheRecordsHandles) {
  const void* version2 = nullptr;
  const void* version1 = nullptr;
  ASSERT_EQ(acquire(handleSuite, 2, &version2), noError);
  ASSERT_EQ(acquire(handleSuite, 1, &version1), noError);
  ASSERT_NE(version2, nullptr);
  ASSERT_NE(version1, nullptr);
  // Filter Foundry takes a suite equal to the record's table as no suite.
  EXPECT_NE(version2, handleProcs());
  EXPECT_NE(version1, handleProcs());

  // The two versions number their slots differently. Version 2 has a second dispose procedure at
  // slot 2, which moves SetLock, the size query and the resize to slots 3, 4 and 5; in version 1
  // they are at 2, 3 and 4.
  auto newHandle = slotOf<NewHandle>(version2, 0);
  Handle handle = newHandle(16);
  ASSERT_NE(handle, nullptr);
  char* address = nullptr;
  // Starts at 7, neither locked nor unlocked, so the 0 expected below shows that SetLock really
  // wrote the earlier state.
  unsigned char oldLock = 7;
  slotOf<SetLock>(version2, 3)(handle, 1, &address, &oldLock);
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(oldLock, 0);
  EXPECT_EQ(address, tableSlot<LockHandle>(handleProcs(), 4)(handle, 0));
  // Fifteen characters and the terminator fill the 16 bytes exactly.
  std::memcpy(address, "sixteen bytes!!", 16);
  EXPECT_EQ(slotOf<GetHandleSize>(version2, 4)(handle), 16);
  EXPECT_EQ(slotOf<GetHandleSize>(version1, 3)(handle), 16);
  EXPECT_EQ(tableSlot<GetHandleSize>(handleProcs(), 2)(handle), 16);

  // Growing the handle from 16 to 4000 bytes may move its block, so the address is asked for again
  // before the old contents are compared.
  ASSERT_EQ(slotOf<SetHandleSize>(version1, 4)(handle, 4000), 0);
  EXPECT_EQ(tableSlot<GetHandleSize>(handleProcs(), 2)(handle), 4000);
  // The pointer for the earlier lock state may be null; the address is still given.
  slotOf<SetLock>(version1, 2)(handle, 1, &address, nullptr);
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(std::memcmp(address, "sixteen bytes!!", 16), 0);
  EXPECT_EQ(slotOf<SetHandleSize>(version2, 5)(handle, -1), -108);

  // From here on the local variable holds a stale handle. It is passed on purpose, to show that a
  // disposal through one view is known to the other two.
  slotOf<DisposeHandle>(version1, 1)(handle);
  EXPECT_EQ(tableSlot<LockHandle>(handleProcs(), 4)(handle, 0), nullptr);
  // A handle that is not the host's has no address, and disposing of it again changes nothing.
  slotOf<SetLock>(version2, 3)(handle, 1, &address, &oldLock);
  // The variable still held the block's old address, so null here means SetLock cleared it rather
  // than left it alone.
  EXPECT_EQ(address, nullptr);
  slotOf<DisposeHandle>(version2, 1)(handle);
  slotOf<DisposeHandle>(version2, 2)(handle);
  // Nothing is checked after this call; it only has to return.
  slotOf<RecoverSpace>(version2, 6)(1024);

  EXPECT_EQ(release(handleSuite, 2), noError);
  EXPECT_EQ(release(handleSuite, 1), noError);
}

TEST_F(BasicSuite, BufferSuiteLendsBuffersOfTheGrantedSizeAndTakesBackOnlyItsOwn) {
  const void* suite = nullptr;
  ASSERT_EQ(acquire(bufferSuite, 1, &suite), noError);
  ASSERT_NE(suite, nullptr);
  // The size is passed both ways: the caller puts in what it wants, and the suite writes back what
  // it granted. Here 1000 is wanted, at least 10 is accepted, and 1000 comes back.
  uint32_t size = 1000;
  char* buffer = slotOf<NewBuffer>(suite, 0)(&size, 10);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(size, 1000u);
  std::memset(buffer, 0x5A, size);
  EXPECT_EQ(slotOf<BufferSize>(suite, 2)(buffer), 1000u);
  EXPECT_GT(slotOf<BufferFreeSpace>(suite, 3)(), 0u);

  // A request below the minimum gets the minimum.
  uint32_t small = 2;
  char* minimum = slotOf<NewBuffer>(suite, 0)(&small, 64);
  ASSERT_NE(minimum, nullptr);
  EXPECT_EQ(small, 64u);

  // DisposeBuffer takes the address of the caller's pointer and sets it to null only for a buffer
  // the suite lent, so an unchanged pointer is the sign of a refusal.
  char stackBytes[8] = {};
  char* foreign = stackBytes;
  slotOf<DisposeBuffer>(suite, 1)(&foreign);
  EXPECT_EQ(foreign, stackBytes);  // not the suite's: left alone
  EXPECT_EQ(slotOf<BufferSize>(suite, 2)(stackBytes), 0u);
  EXPECT_EQ(slotOf<NewBuffer>(suite, 0)(nullptr, 1), nullptr);
  slotOf<DisposeBuffer>(suite, 1)(nullptr);

  // The copy is needed because disposing clears the variable. No buffer is requested in between,
  // so the old address cannot have been lent again and its size must read as 0.
  char* kept = buffer;
  slotOf<DisposeBuffer>(suite, 1)(&buffer);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(slotOf<BufferSize>(suite, 2)(kept), 0u);
  slotOf<DisposeBuffer>(suite, 1)(&minimum);
  EXPECT_EQ(minimum, nullptr);
  EXPECT_EQ(release(bufferSuite, 1), noError);
}

// The UI hooks are the record's own procedures and the host's window services; outside a run
// there is no window for the plug-in's windows.
TEST_F(BasicSuite, UIHooksSuiteGivesTheRecordsProceduresAndTheWindowServices) {
  const void* suite = nullptr;
  ASSERT_EQ(acquire("Photoshop UIHooks Suite for Plug-ins", 1, &suite), noError);
  ASSERT_NE(suite, nullptr);
  const ProbeRun& run = ProbeRun::get();
  // The first four slots are compared as addresses and not called.
  EXPECT_EQ(slotOf<const void*>(suite, 0), run.address(processEventOffset));
  EXPECT_EQ(slotOf<const void*>(suite, 1), run.address(displayPixelsOffset));
  EXPECT_EQ(slotOf<const void*>(suite, 2), run.address(progressProcOffset));
  EXPECT_EQ(slotOf<const void*>(suite, 3), run.address(abortProcOffset));
  EXPECT_EQ(slotOf<intptr_t (*)()>(suite, 4)(), 0);
  auto setCursor = slotOf<int32_t (*)(void*)>(suite, 5);
  EXPECT_EQ(setCursor(nullptr), noError);
  EXPECT_EQ(setCursor(LoadCursor(nullptr, IDC_WAIT)), noError);
  // An arbitrary non-null value is not a cursor, and it must be refused, while null and a system
  // cursor are both accepted.
  EXPECT_EQ(setCursor(reinterpret_cast<void*>(0x5E5E5E5E)), badParameter);
  auto tickCount = slotOf<uint32_t (*)()>(suite, 6);
  const uint32_t first = tickCount();
  Sleep(50);
  // 50 ms is 3 ticks of a sixtieth of a second; asking for only 2 leaves room for where the tick
  // boundaries fall. The unsigned subtraction stays right even if the counter wraps between the
  // readings.
  EXPECT_GE(tickCount() - first, 2u);  // sixtieths of a second
  void* name = reinterpret_cast<void*>(0x5E5E5E5E);
  // The out pointer is checked first: null gives the parameter error, and only a usable pointer
  // gets the unimplemented answer, with its value left as it was.
  EXPECT_EQ(slotOf<int32_t (*)(void*, void**)>(suite, 7)(nullptr, nullptr), badParameter);
  EXPECT_EQ(slotOf<int32_t (*)(void*, void**)>(suite, 7)(nullptr, &name), unimplemented);
  EXPECT_EQ(name, reinterpret_cast<void*>(0x5E5E5E5E));
  EXPECT_EQ(release("Photoshop UIHooks Suite for Plug-ins", 1), noError);
}

// Colours held by the host and converted between spaces, with every argument checked; the
// conversions' own figures are in the native tests.
TEST_F(BasicSuite, ColorSpaceSuiteHoldsAndConvertsColoursAndRefusesWhatIsNotItsOwn) {
  const char* const name = "Photoshop ColorSpace Suite for Plug-ins";
  const void* suite = nullptr;
  ASSERT_EQ(acquire(name, 1, &suite), noError);
  ASSERT_NE(suite, nullptr);
  constexpr int16_t rgb = 0, hsb = 1, cmyk = 2, grey = 4, xyz = 6;
  using Make = int32_t (*)(void**);
  using Stuff = int32_t (*)(void*, int16_t, uint8_t, uint8_t, uint8_t, uint8_t);
  using Extract = int32_t (*)(void*, int16_t, uint8_t*, uint8_t*, uint8_t*, uint8_t*, unsigned char*);
  using Native = int32_t (*)(void*, int16_t*);
  using Convert8 = int32_t (*)(int16_t, int16_t, uint8_t(*)[4], int16_t);
  using Convert16 = int32_t (*)(int16_t, int16_t, uint16_t(*)[4], int16_t);
  using Widen = int32_t (*)(uint8_t(*)[4], uint16_t(*)[4], int16_t);
  using Book = int32_t (*)(void*, unsigned char*);

  void* colour = nullptr;
  ASSERT_EQ(slotOf<Make>(suite, 0)(&colour), noError);
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(slotOf<Stuff>(suite, 2)(colour, rgb, 255, 0, 0, 0), noError);
  // The nines differ from every expected component, so each one must have been written. Pure red
  // needs no cyan, full magenta and yellow, and no black: 0, 255, 255, 0.
  uint8_t c[4] = {9, 9, 9, 9};
  unsigned char inGamut = 0;
  EXPECT_EQ(slotOf<Extract>(suite, 3)(colour, cmyk, &c[0], &c[1], &c[2], &c[3], &inGamut), noError);
  EXPECT_EQ(std::vector<int>(c, c + 4), (std::vector<int>{0, 255, 255, 0}));
  EXPECT_EQ(inGamut, 1);
  int16_t space = -1;
  EXPECT_EQ(slotOf<Native>(suite, 8)(colour, &space), noError);
  // Reading the colour as CMYK left it stored in the space it was given in.
  EXPECT_EQ(space, rgb);
  unsigned char isBook = 7;
  EXPECT_EQ(slotOf<Book>(suite, 9)(colour, &isBook), noError);
  EXPECT_EQ(isBook, 0);

  // The array is converted in place, two colours in one call. Red becomes hue 0 with full
  // saturation and brightness; white has saturation 0 and brightness 255. The fourth component is
  // not compared.
  uint8_t colours[2][4] = {{255, 0, 0, 0}, {255, 255, 255, 0}};
  EXPECT_EQ(slotOf<Convert8>(suite, 6)(rgb, hsb, colours, 2), noError);
  EXPECT_EQ(std::vector<int>(colours[0], colours[0] + 3), (std::vector<int>{0, 255, 255}));
  EXPECT_EQ(std::vector<int>(colours[1], colours[1] + 3), (std::vector<int>{0, 0, 255}));
  uint16_t wide[1][4] = {{65535, 65535, 65535, 0}};
  EXPECT_EQ(slotOf<Convert16>(suite, 7)(rgb, grey, wide, 1), noError);
  EXPECT_EQ(wide[0][0], 65535);
  uint8_t narrow[1][4] = {{1, 128, 255, 0}};
  EXPECT_EQ(slotOf<Widen>(suite, 12)(narrow, wide, 1), noError);
  // Widening multiplies by 257, so that 255 reaches exactly 65535: 1 gives 257 and 128 gives
  // 32896.
  EXPECT_EQ(std::vector<int>(wide[0], wide[0] + 3), (std::vector<int>{257, 32896, 65535}));

  // Refusals write nothing.
  uint8_t untouched[1][4] = {{1, 2, 3, 4}};
  // Each of these four calls has one wrong argument: a target space of 7, a source space of -1, a
  // negative count, a null array.
  EXPECT_EQ(slotOf<Convert8>(suite, 6)(rgb, 7, untouched, 1), badParameter);
  EXPECT_EQ(slotOf<Convert8>(suite, 6)(-1, xyz, untouched, 1), badParameter);
  EXPECT_EQ(slotOf<Convert8>(suite, 6)(rgb, xyz, untouched, -1), badParameter);
  EXPECT_EQ(slotOf<Convert8>(suite, 6)(rgb, xyz, nullptr, 1), badParameter);
  EXPECT_EQ(std::vector<int>(untouched[0], untouched[0] + 4), (std::vector<int>{1, 2, 3, 4}));
  int stackColour = 0;
  // The address of a local int is not a colour the host holds; it has to be recognised as such
  // before anything is written through it.
  EXPECT_EQ(slotOf<Stuff>(suite, 2)(&stackColour, rgb, 1, 2, 3, 0), badParameter);
  EXPECT_EQ(stackColour, 0);
  EXPECT_EQ(slotOf<Extract>(suite, 3)(colour, cmyk, &c[0], nullptr, &c[2], &c[3], nullptr), badParameter);
  EXPECT_EQ(slotOf<Make>(suite, 0)(nullptr), badParameter);

  void* kept = colour;
  // Slot 1 has the same shape as slot 0, so the Make type serves for both. Deleting clears the
  // caller's pointer, and the copy in kept then shows that the old address is refused.
  EXPECT_EQ(slotOf<Make>(suite, 1)(&colour), noError);  // Delete
  EXPECT_EQ(colour, nullptr);
  EXPECT_EQ(slotOf<Make>(suite, 1)(&kept), badParameter);
  EXPECT_EQ(slotOf<Native>(suite, 8)(kept, &space), badParameter);
  EXPECT_EQ(release(name, 1), noError);
}

// Any other name or version is not found, and the out pointer keeps what it held; missing
// arguments are bad parameters.
TEST_F(BasicSuite, UnknownSuitesAndVersionsGiveTheNotFoundErrorAndWriteNothing) {
  struct Case {
    const char* name;
    int32_t version;
  } cases[] = {
      {handleSuite, 0},
      {handleSuite, 3},
      {bufferSuite, 2},
      {"Photoshop UIHooks Suite for Plug-ins", 2},
      {"Photoshop Handle Suite for Plug-in", 1},
      {"photoshop handle suite for plug-ins", 1},
      {"", 1},
      {"PS No Such Suite", 1},
  };
  // The sentinel is only compared, never read through. Being non-null, it also reveals a suite
  // that writes null on failure.
  const void* const sentinel = reinterpret_cast<const void*>(0x5E5E5E5E);
  for (const Case& row : cases) {
    SCOPED_TRACE(std::string(row.name) + " version " + std::to_string(row.version));
    const void* suite = sentinel;
    EXPECT_EQ(acquire(row.name, row.version, &suite), suiteNotFound);
    EXPECT_EQ(suite, sentinel);
    // Releasing a suite that could not be acquired gives the same error as acquiring it.
    EXPECT_EQ(release(row.name, row.version), suiteNotFound);
  }
  const void* suite = sentinel;
  EXPECT_EQ(acquire(nullptr, 1, &suite), badParameter);
  EXPECT_EQ(suite, sentinel);
  EXPECT_EQ(acquire(handleSuite, 1, nullptr), badParameter);
  EXPECT_EQ(release(nullptr, 1), badParameter);
  EXPECT_EQ(slotOf<Undefined>(basic(), 6)(), unimplemented);
}

// The answer is 1 for equal, the reverse of strcmp's 0. The comparison is exact, so a prefix or
// another case is unequal; two nulls are equal, and a null never equals a string.
TEST_F(BasicSuite, IsEqualAnswersABoolean) {
  struct Case {
    const char* first;
    const char* second;
    int32_t equal;
  } cases[] = {
      {"a", "a", 1},     {"a", "b", 0},         {"", "", 1},       {"abc", "ab", 0},
      {"Abc", "abc", 0}, {nullptr, nullptr, 1}, {"a", nullptr, 0}, {nullptr, "a", 0},
  };
  auto isEqual = slotOf<IsEqual>(basic(), 2);
  for (const Case& row : cases) {
    // A std::string must not be built from a null pointer, so the trace puts a word in its place.
    SCOPED_TRACE(std::string(row.first ? row.first : "null") + " / " + (row.second ? row.second : "null"));
    EXPECT_EQ(isEqual(row.first, row.second), row.equal);
  }
}

TEST_F(BasicSuite, BlocksAreLentResizedAndFreedAndForeignOnesRefused) {
  auto allocate = slotOf<Allocate>(basic(), 3);
  auto freeBlock = slotOf<Free>(basic(), 4);
  auto reallocate = slotOf<Reallocate>(basic(), 5);
  void* block = nullptr;
  ASSERT_EQ(allocate(64, &block), noError);
  ASSERT_NE(block, nullptr);
  std::memset(block, 0x33, 64);
  void* grown = nullptr;
  ASSERT_EQ(reallocate(block, 100000, &grown), noError);
  ASSERT_NE(grown, nullptr);
  const auto* bytes = static_cast<const unsigned char*>(grown);
  // The first 64 bytes must survive the growth, wherever the block now lies.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(bytes[i], 0x33) << i;
  // The block may have grown in place. Then both pointers are the same, and freeing the old one
  // would free the block the next step still needs.
  if (grown != block) {
    EXPECT_EQ(freeBlock(block), badParameter);  // the old address is not lent any more
  }
  void* shrunk = nullptr;
  ASSERT_EQ(reallocate(grown, 8, &shrunk), noError);
  // Byte 7 is the last one left after shrinking to 8.
  EXPECT_EQ(static_cast<const unsigned char*>(shrunk)[7], 0x33);
  EXPECT_EQ(freeBlock(shrunk), noError);
  EXPECT_EQ(freeBlock(shrunk), badParameter);

  char stackBytes[16] = {};
  void* const sentinel = reinterpret_cast<void*>(0x5E5E5E5E);
  void* out = sentinel;
  EXPECT_EQ(freeBlock(stackBytes), badParameter);
  EXPECT_EQ(freeBlock(nullptr), badParameter);
  // A block that was not lent is refused, and the out pointer keeps its value.
  EXPECT_EQ(reallocate(stackBytes, 32, &out), badParameter);
  EXPECT_EQ(out, sentinel);
  EXPECT_EQ(allocate(8, nullptr), badParameter);
  // A missing out pointer is refused even though a null block by itself is allowed, as the next
  // call shows.
  EXPECT_EQ(reallocate(nullptr, 8, nullptr), badParameter);
  // A null block is allocated, as realloc does.
  ASSERT_EQ(reallocate(nullptr, 8, &out), noError);
  EXPECT_EQ(freeBlock(out), noError);
}

}  // namespace
