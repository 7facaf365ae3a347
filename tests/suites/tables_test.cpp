// The callback tables and single procedures as a plug-in finds them in a real record: headers
// and slots at their byte offsets, every address a procedure of the library, and the inert
// services answering their fixed values without writing anything.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ProbeRun.h"

namespace {

using namespace probe;

// Asks Windows which loaded module contains the address. An address in no module, such as one on
// the heap, makes the lookup fail; one in another module gives a different owner. Both answer
// false, so a table or procedure built at run time does not pass.
bool insideLibrary(const void* address) {
  HMODULE owner = nullptr;
  // With the FROM_ADDRESS flag the second argument is taken as an address although its type is a
  // string. UNCHANGED_REFCOUNT leaves the module's load count alone, so there is no handle to
  // release afterwards.
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<const char*>(address), &owner)) {
    return false;
  }
  // If the library is not loaded under this name the right side is null, while owner is not, so
  // the answer is false.
  return owner == GetModuleHandleA("filterhost.dll");
}

// All tests here read the record of one shared run. A change made through its procedures can
// therefore outlast a test, and a test that sets something has to put it back.
class SuiteTables : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ProbeRun::get().ready()) << ProbeRun::get().failure(); }
  const ProbeRun& run() const { return ProbeRun::get(); }
};

struct TableCase {
  const char* name;
  int recordOffset;
  int16_t version;
  int16_t announced;
  int slots;  // slots the table has room for
};
void PrintTo(const TableCase& c, std::ostream* out) { *out << c.name << " at " << c.recordOffset; }

class TableHeader : public SuiteTables, public ::testing::WithParamInterface<TableCase> {};

TEST_P(TableHeader, HasItsVersionCountZeroPaddingAndOnlyAnnouncedSlotsFilled) {
  const TableCase& table = GetParam();
  const void* address = run().address(table.recordOffset);
  ASSERT_NE(address, nullptr);
  EXPECT_TRUE(insideLibrary(address)) << "the table lives in the library, constant for the process";
  EXPECT_EQ(readAt<int16_t>(address, 0), table.version);
  EXPECT_EQ(readAt<int16_t>(address, 2), table.announced);
  EXPECT_EQ(readAt<uint32_t>(address, 4), 0u) << "bytes 4 to 7 align the first address";
  // The loop runs over the room in the table, not over the announced count. For HandleProcs slots
  // 0 to 6 must lead into the library and slot 7 must be null; stopping at the count would leave
  // slot 7 unchecked.
  for (int slot = 0; slot < table.slots; ++slot) {
    const void* procedure = tableSlot<const void*>(address, slot);
    if (slot < table.announced) {
      EXPECT_TRUE(insideLibrary(procedure)) << "slot " << slot;
    } else {
      EXPECT_EQ(procedure, nullptr) << "an unannounced slot " << slot << " must stay empty";
    }
  }
}

// The handle table has eight slots; seven are announced and the eighth stays empty.
INSTANTIATE_TEST_SUITE_P(Tables, TableHeader,
                         ::testing::Values(TableCase{"BufferProcs", bufferProcsOffset, 2, 5, 5},
                                           TableCase{"HandleProcs", handleProcsOffset, 1, 7, 8},
                                           TableCase{"ResourceProcs", resourceProcsOffset, 3, 4, 4},
                                           TableCase{"ImageServicesProcs", imageServicesProcsOffset, 1, 4, 4},
                                           TableCase{"PropertyProcs", propertyProcsOffset, 1, 2, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SuiteTables, SingleProceduresAndTheBasicSuiteAreProceduresOfTheLibrary) {
  for (int offset : {abortProcOffset, progressProcOffset, hostProcOffset, processEventOffset, displayPixelsOffset,
                     colorServicesOffset}) {
    EXPECT_TRUE(insideLibrary(run().address(offset))) << "record offset " << offset;
  }
  const void* basic = run().address(sSPBasicOffset);
  ASSERT_NE(basic, nullptr);
  for (int slot = 0; slot < 7; ++slot) {
    // No header: the seven addresses start at byte 0.
    EXPECT_TRUE(insideLibrary(readAt<const void*>(basic, 8 * slot))) << "basic suite slot " << slot;
  }
}

TEST_F(SuiteTables, HostNeverAbortsAndIgnoresProgressHostCallsAndEvents) {
  EXPECT_EQ(run().procedure<unsigned char (*)()>(abortProcOffset)(), 0);
  run().procedure<void (*)(int32_t, int32_t)>(progressProcOffset)(5, 10);
  // A negative position and a total of 0 must be accepted as well; a host that worked out a
  // fraction from them would divide by zero.
  run().procedure<void (*)(int32_t, int32_t)>(progressProcOffset)(-1, 0);
  intptr_t data = 0x5E5E;
  run().procedure<void (*)(int16_t, intptr_t*)>(hostProcOffset)(7, &data);
  run().procedure<void (*)(int16_t, intptr_t*)>(hostProcOffset)(0, nullptr);
  // The host call was given a writable address and must have left its contents alone. The second
  // call passes null, which must be accepted too.
  EXPECT_EQ(data, 0x5E5E);
  unsigned char event[32];
  std::memset(event, 0xA7, sizeof(event));
  run().procedure<void (*)(void*)>(processEventOffset)(event);
  run().procedure<void (*)(void*)>(processEventOffset)(nullptr);
  // Checking all 32 bytes shows that the event was not modified; the call with null can only be
  // checked by its returning.
  for (unsigned char byte : event) EXPECT_EQ(byte, 0xA7);
}

TEST_F(SuiteTables, ResourceSuiteHoldsNothingWhateverIsAdded) {
  const void* table = run().address(resourceProcsOffset);
  // The slot order is count, get, remove, add. Each signature is written out by hand and must
  // match its slot, since the table gives no type information.
  auto count = tableSlot<int16_t (*)(uint32_t)>(table, 0);
  auto get = tableSlot<Handle (*)(uint32_t, int16_t)>(table, 1);
  auto remove = tableSlot<void (*)(uint32_t, int16_t)>(table, 2);
  auto add = tableSlot<int16_t (*)(uint32_t, Handle)>(table, 3);
  constexpr uint32_t type = 0x50694D49;  // 'PiMI'
  char byte = 1;
  char* data = &byte;
  // A handle points to a data address, so &data has the right shape without the handle suite being
  // involved. Add reports success, yet the counts below stay 0: a plug-in gets no error, but finds
  // nothing stored.
  EXPECT_EQ(add(type, &data), 0);
  EXPECT_EQ(add(type, nullptr), 0);
  EXPECT_EQ(count(type), 0);
  EXPECT_EQ(count(0), 0);
  // Covers zero, the first positive index, a negative one and the largest 16-bit value. Remove is
  // called for each as well, though there is nothing to remove.
  for (int16_t index : {int16_t{0}, int16_t{1}, int16_t{-1}, int16_t{32767}}) {
    EXPECT_EQ(get(type, index), nullptr) << index;
    remove(type, index);
  }
  // Neither the handle's address word nor the byte behind it may change, so add did not take over
  // or clear what it was given.
  EXPECT_EQ(data, &byte);
  EXPECT_EQ(byte, 1);
}

TEST_F(SuiteTables, ImageServicesAnswerZeroAndLeaveTheDestinationAlone) {
  const void* table = run().address(imageServicesProcsOffset);
  using Interpolate = int16_t (*)(void*, void*, void*, int32_t*, int16_t);
  unsigned char source[64], destination[64], area[8];
  std::memset(source, 0x11, sizeof(source));
  std::memset(destination, 0x99, sizeof(destination));
  std::memset(area, 0, sizeof(area));
  int32_t coords[4] = {1, 2, 3, 4};
  for (int slot = 0; slot < 4; ++slot) {
    // All four slots are called through one signature. The answer 0 alone would look like finished
    // work, so the destination is checked afterwards to show that nothing was drawn.
    EXPECT_EQ(tableSlot<Interpolate>(table, slot)(source, destination, area, coords, 1), 0) << slot;
  }
  // ASSERT stops at the first changed byte instead of reporting up to 64 failures.
  for (unsigned char byte : destination) ASSERT_EQ(byte, 0x99);
}

// The scripting-parameter block is the instance's own; its two procedure tables are the
// library's, at version 0 with every announced slot filled (the counts real plug-ins check).
TEST_F(SuiteTables, DescriptorBlockNamesTheLibrarysReadAndWriteTables) {
  const void* block = run().address(descriptorParametersOffset);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(readAt<int16_t>(block, 0), 0) << "descriptorParametersVersion";
  EXPECT_EQ(readAt<int16_t>(block, 2), 0) << "playInfo: don't display";
  const struct {
    const char* name;
    int offset;
    // The offsets count from the start of the parameter block, not of the record: the two table
    // addresses lie in it at bytes 16 and 24.
    int16_t announced;
  } tables[] = {{"WriteDescriptorProcs", 16, 16}, {"ReadDescriptorProcs", 24, 18}};
  for (const auto& table : tables) {
    SCOPED_TRACE(table.name);
    const void* address = readAt<const void*>(block, table.offset);
    ASSERT_NE(address, nullptr);
    EXPECT_TRUE(insideLibrary(address));
    EXPECT_EQ(readAt<int16_t>(address, 0), 0);
    EXPECT_EQ(readAt<int16_t>(address, 2), table.announced);
    for (int slot = 0; slot < table.announced; ++slot) {
      // Only announced slots are read here. Unlike the table cases above, no total size is given,
      // so nothing is claimed about what follows the last one.
      EXPECT_TRUE(insideLibrary(tableSlot<const void*>(address, slot))) << "slot " << slot;
    }
  }
}

// Outside a run the document's size is unknown; what the host always knows is answered, and
// every other key, signature or a missing out pointer is refused without a write.
TEST_F(SuiteTables, PropertySuiteAnswersWhatTheHostKnows) {
  const void* table = run().address(propertyProcsOffset);
  using Get = int16_t (*)(uint32_t, uint32_t, int32_t, intptr_t*, Handle*);
  using Set = int16_t (*)(uint32_t, uint32_t, int32_t, intptr_t, Handle);
  auto get = tableSlot<Get>(table, 0);
  auto set = tableSlot<Set>(table, 1);
  constexpr uint32_t photoshop = 0x3842494D;  // '8BIM'
  constexpr int16_t undefined = -30901;
  const struct {
    const char* key;
    uint32_t signature;
    int16_t result;
    intptr_t value;  // when the result is 0
  } cases[] = {
      {"nuch", photoshop, 0, 3},          {"mode", photoshop, 0, 3},         {"wtch", photoshop, 0, 0},
      {"docW", photoshop, undefined, 0},  {"docH", photoshop, undefined, 0}, {"xxxx", photoshop, undefined, 0},
      {"nuch", 0x41424344, undefined, 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.key);
    const uint32_t key = uint32_t(uint8_t(row.key[0])) << 24 | uint32_t(uint8_t(row.key[1])) << 16 |
                         uint32_t(uint8_t(row.key[2])) << 8 | uint32_t(uint8_t(row.key[3]));
    intptr_t value = 0x5E5E;
    Handle complex = reinterpret_cast<Handle>(0x5E5E);
    EXPECT_EQ(get(row.signature, key, 0, &value, &complex), row.result);
    EXPECT_EQ(value, row.result == 0 ? row.value : 0x5E5E);
    EXPECT_EQ(complex, reinterpret_cast<Handle>(0x5E5E));
  }
  EXPECT_EQ(get(photoshop, 0x6E756368, 0, nullptr, nullptr), -50) << "nuch without an out pointer";
  // The watch-cursor count is kept; nothing else can be set.
  EXPECT_EQ(set(photoshop, 0x77746368, 0, 1, nullptr), 0);
  intptr_t watch = -1;
  EXPECT_EQ(get(photoshop, 0x77746368, 0, &watch, nullptr), 0);
  EXPECT_EQ(watch, 1);
  EXPECT_EQ(set(photoshop, 0x77746368, 0, 0, nullptr), 0);
  EXPECT_EQ(set(photoshop, 0x6E756368, 0, 4, nullptr), undefined);
}

}  // namespace
