// The record as a plug-in built from other headers finds it: every host field read back by its
// byte offset, the centre-pixel colours, and fields the host leaves alone across set-ups.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/ProbeSupport.h"

namespace {

using testsupport::Host;
using testsupport::Image;

template <typename T>
T at(const unsigned char* record, int offset) {
  T value;
  std::memcpy(&value, record + offset, sizeof value);
  return value;
}
const void* pointerAt(const unsigned char* record, int offset) { return at<const void*>(record, offset); }
int16_t int16At(const unsigned char* record, int offset) { return at<int16_t>(record, offset); }
int32_t int32At(const unsigned char* record, int offset) { return at<int32_t>(record, offset); }

bool allZero(const unsigned char* bytes, int length) {
  for (int i = 0; i < length; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

struct TableHeader {
  int offset;
  int16_t version;
  int16_t count;  // 0: not checked here
};

// Every value the host writes, checked at its offset; centre is null for the no-image colours.
// The block behind platformData is the host's for one sequence, so the reader read it in the call.
void expectHostFields(const unsigned char* r, int selector, int rows, int columns, const unsigned char* centre) {
  EXPECT_EQ(int32At(r, 0), 0) << "serialNumber";
  for (int offset : {4, 12, 148, 240, 248, 280, 320}) {
    EXPECT_NE(pointerAt(r, offset), nullptr) << "procedure at " << offset;
  }
  EXPECT_EQ(reinterpret_cast<unsigned char (*)()>(pointerAt(r, 4))(), 0) << "abortProc answers false";
  // The int16 fields carry a side up to 32767, and 32767 beyond it.
  const auto shortRows = static_cast<int16_t>(rows > 32767 ? 32767 : rows);
  const auto shortColumns = static_cast<int16_t>(columns > 32767 ? 32767 : columns);
  EXPECT_EQ(int16At(r, 28), shortRows);
  EXPECT_EQ(int16At(r, 30), shortColumns);
  EXPECT_EQ(int16At(r, 32), 3) << "planes";
  const int16_t filterRect[] = {0, 0, shortRows, shortColumns};
  EXPECT_EQ(std::memcmp(r + 34, filterRect, sizeof filterRect), 0) << "filterRect";
  const uint16_t background[] = {255, 255, 255};
  EXPECT_EQ(std::memcmp(r + 42, background, sizeof background), 0) << "background";
  const uint16_t foreground[] = {static_cast<uint16_t>(centre ? centre[0] : 0),
                                 static_cast<uint16_t>(centre ? centre[1] : 0),
                                 static_cast<uint16_t>(centre ? centre[2] : 0)};
  EXPECT_EQ(std::memcmp(r + 48, foreground, sizeof foreground), 0) << "foreground";
  EXPECT_GE(int32At(r, 56), 0) << "maxSpace";
  EXPECT_EQ(int32At(r, 60), 0) << "bufferSpace";
  EXPECT_EQ(int32At(r, 96), columns * 3) << "inRowBytes";
  EXPECT_TRUE(allZero(r + 112, 3)) << "isFloating, haveMask, autoMask";
  const unsigned char backColor[] = {255, 255, 255, 255};
  EXPECT_EQ(std::memcmp(r + 136, backColor, 4), 0) << "backColor";
  const unsigned char foreColor[] = {static_cast<unsigned char>(centre ? centre[0] : 0),
                                     static_cast<unsigned char>(centre ? centre[1] : 0),
                                     static_cast<unsigned char>(centre ? centre[2] : 0), 255};
  EXPECT_EQ(std::memcmp(r + 140, foreColor, 4), 0) << "foreColor";
  const unsigned char hostSig[] = {0x33, 0x58, 0x51, 0x54};
  EXPECT_EQ(std::memcmp(r + 144, hostSig, 4), 0) << "hostSig bytes";
  EXPECT_EQ(int16At(r, 156), 3) << "imageMode";
  EXPECT_TRUE(allZero(r + 160, 12)) << "resolutions and floatCoord";
  EXPECT_EQ(int16At(r, 172), shortRows) << "wholeSize.v";
  EXPECT_EQ(int16At(r, 174), shortColumns) << "wholeSize.h";
  EXPECT_NE(pointerAt(r, 216), nullptr) << "platformData";
  EXPECT_EQ(probe::windowAt(selector), static_cast<void*>(GetForegroundWindow())) << "platformData hwnd";
  const TableHeader tables[] = {{224, 2, 5}, {232, 3, 4}, {256, 1, 0}, {384, 1, 4}, {392, 1, 2}};
  for (const TableHeader& table : tables) {
    const auto* header = static_cast<const unsigned char*>(pointerAt(r, table.offset));
    ASSERT_NE(header, nullptr) << "table at " << table.offset;
    EXPECT_EQ(int16At(header, 0), table.version) << "table at " << table.offset;
    if (table.count != 0) {
      EXPECT_EQ(int16At(header, 2), table.count) << "table at " << table.offset;
    }
  }
  EXPECT_TRUE(allZero(r + 264, 4)) << "layout fields";
  EXPECT_EQ(int16At(r, 268), 1) << "filterCase: a flat image without a selection";
  EXPECT_EQ(r[288], 1) << "supportsAbsolute";
  EXPECT_TRUE(allZero(r + 300, 2)) << "cannotUndo, supportsPadding";
  EXPECT_TRUE(allZero(r + 328, 30)) << "the fifteen layer fields";
  // The instance's scripting-parameter block: version 0, no descriptor to play back (none was
  // written yet), "don't display", and both procedure tables at version 0.
  const auto* descriptor = static_cast<const unsigned char*>(pointerAt(r, 432));
  ASSERT_NE(descriptor, nullptr);
  EXPECT_TRUE(allZero(descriptor, 16)) << "descriptor block up to its descriptor";
  const TableHeader descriptorTables[] = {{16, 0, 16}, {24, 0, 18}};
  for (const TableHeader& table : descriptorTables) {
    const auto* header = static_cast<const unsigned char*>(pointerAt(descriptor, table.offset));
    ASSERT_NE(header, nullptr) << "descriptor table at " << table.offset;
    EXPECT_EQ(int16At(header, 0), table.version);
    EXPECT_EQ(int16At(header, 2), table.count);
  }
  EXPECT_NE(pointerAt(r, 440), nullptr) << "errorString";
  // Sampled input and mask, at full size when the run starts; the channel ports and the
  // document, whose bounds are the image and whose depth and mode are the record's.
  EXPECT_EQ(r[308], 2) << "samplingSupport: fractional";
  EXPECT_EQ(int32At(r, 312), 0x10000) << "inputRate";
  EXPECT_EQ(int32At(r, 316), 0x10000) << "maskRate";
  const auto* ports = static_cast<const unsigned char*>(pointerAt(r, 448));
  ASSERT_NE(ports, nullptr) << "channelPortProcs";
  EXPECT_EQ(int16At(ports, 0), 1);
  EXPECT_EQ(int16At(ports, 2), 3);
  EXPECT_NE(pointerAt(r, 456), nullptr) << "documentInfo";
  EXPECT_NE(pointerAt(r, 464), nullptr) << "sSPBasic";
  EXPECT_EQ(pointerAt(r, 472), nullptr) << "plugInRef";
  EXPECT_EQ(int32At(r, 480), 8) << "depth";
  EXPECT_EQ(int32At(r, 496), 0) << "canUseICCProfiles";
  // The big-document block: the flag at 0, the true sizes, nothing requested yet.
  const unsigned char* big = probe::bigDocumentAt(selector);
  ASSERT_NE(big, nullptr) << "bigDocumentData";
  const int32_t expectedBlock[] = {0,                             // PluginUsing32BitCoordinates
                                   rows, columns,                 // imageSize32
                                   0,    0,       rows, columns,  // filterRect32
                                   0,    0,       0,    0,        // inRect32
                                   0,    0,       0,    0,        // outRect32
                                   0,    0,       0,    0,        // maskRect32
                                   0,    0,                       // floatCoord32
                                   rows, columns};                // wholeSize32
  static_assert(sizeof expectedBlock == 92, "the whole block");
  for (int i = 0; i < 23; ++i) {
    EXPECT_EQ(int32At(big, i * 4), expectedBlock[i]) << "big-document block at " << i * 4;
  }
}

class RecordSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::loadCatalog(host.handle, probe::folder());
    probe::forgetRecords();
    ASSERT_TRUE(host.select("Record Reader"));
  }
  Host host;
};

TEST_F(RecordSetup, UniformImageGivesItsColourAndEveryFixedField) {
  Image image(4, 6);
  for (size_t i = 0; i < image.bytes.size(); i += 3) {
    image.bytes[i] = 200;
    image.bytes[i + 1] = 100;
    image.bytes[i + 2] = 50;
  }
  ASSERT_TRUE(host.reapply(image));
  const unsigned char colour[] = {200, 100, 50};
  // From continue on, the tile exchange owns inRowBytes; up to start the set-up's values stand.
  for (int selector = 1; selector <= 3; ++selector) {
    SCOPED_TRACE(selector);
    const unsigned char* record = probe::recordAt(selector);
    ASSERT_NE(record, nullptr);
    expectHostFields(record, selector, 4, 6, colour);
  }
  // A fresh record: fields the host never writes are still zero.
  const unsigned char* record = probe::recordAt(1);
  EXPECT_EQ(pointerAt(record, 20), nullptr) << "parameters";
  EXPECT_TRUE(allZero(record + 64, 24)) << "inRect, outRect and their planes";
  EXPECT_TRUE(allZero(record + 116, 20)) << "mask fields";
  EXPECT_TRUE(allZero(record + 176, 40)) << "monitor";
}

// The record's two forms of each colour (16-bit fields holding byte values, and four bytes)
// always agree, whether the application chose the colour or left the default.
TEST_F(RecordSetup, ColoursTheApplicationSetsReachBothFormsOfEachField) {
  Image image(3, 3);
  const unsigned char centre[] = {image.bytes[12], image.bytes[13], image.bytes[14]};
  const int centreColour = centre[0] << 16 | centre[1] << 8 | centre[2];
  const struct {
    int foreground, background;  // what is set; FILTERHOST_DEFAULT_COLOUR for the default
    int expectedForeground, expectedBackground;
  } cases[] = {
      {0x102030, FILTERHOST_DEFAULT_COLOUR, 0x102030, 0xFFFFFF},
      {FILTERHOST_DEFAULT_COLOUR, 0xA0B0C0, centreColour, 0xA0B0C0},
      {0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF},
      {0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000},
      {FILTERHOST_DEFAULT_COLOUR, FILTERHOST_DEFAULT_COLOUR, centreColour, 0xFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.foreground << " on " << c.background);
    ASSERT_EQ(filterhost_set_foreground_colour(host.handle, c.foreground), 1);
    ASSERT_EQ(filterhost_set_background_colour(host.handle, c.background), 1);
    probe::forgetRecords();
    Image fresh(3, 3);
    ASSERT_TRUE(host.reapply(fresh));
    const unsigned char* r = probe::recordAt(3);
    ASSERT_NE(r, nullptr);
    for (const auto& [wideOffset, byteOffset, rgb] :
         {std::tuple{48, 140, c.expectedForeground}, std::tuple{42, 136, c.expectedBackground}}) {
      SCOPED_TRACE(wideOffset == 48 ? "foreground" : "background");
      const uint16_t wide[] = {static_cast<uint16_t>(rgb >> 16 & 0xFF), static_cast<uint16_t>(rgb >> 8 & 0xFF),
                               static_cast<uint16_t>(rgb & 0xFF)};
      EXPECT_EQ(std::memcmp(r + wideOffset, wide, sizeof wide), 0);
      const unsigned char bytes[] = {static_cast<unsigned char>(wide[0]), static_cast<unsigned char>(wide[1]),
                                     static_cast<unsigned char>(wide[2]), 255};
      EXPECT_EQ(std::memcmp(r + byteOffset, bytes, sizeof bytes), 0);
    }
  }
  // Values outside the range are refused and change nothing; a clone takes the colours along.
  ASSERT_EQ(filterhost_set_foreground_colour(host.handle, 0x123456), 1);
  EXPECT_EQ(filterhost_set_foreground_colour(host.handle, 0x1000000), 0);
  EXPECT_EQ(filterhost_set_background_colour(host.handle, -2), 0);
  EXPECT_EQ(filterhost_set_foreground_colour(nullptr, 0), 0);
  filterhost_host* clone = filterhost_clone(host.handle);
  ASSERT_NE(clone, nullptr);
  probe::forgetRecords();
  Image cloned(3, 3);
  ASSERT_EQ(filterhost_reapply(clone, &cloned.view), 1);
  const unsigned char* r = probe::recordAt(3);
  ASSERT_NE(r, nullptr);
  const unsigned char expected[] = {0x12, 0x34, 0x56, 255};
  EXPECT_EQ(std::memcmp(r + 140, expected, 4), 0);
  const unsigned char white[] = {255, 255, 255, 255};
  EXPECT_EQ(std::memcmp(r + 136, white, 4), 0);
  filterhost_destroy(clone);
}

TEST_F(RecordSetup, CentrePixel) {
  const struct {
    int rows, columns;
    size_t index;
  } cases[] = {
      {5, 4, 30},  // row 2, column 2
      {3, 3, 12},  // row 1, column 1
      {1, 1, 0},   // the only pixel
      {2, 2, 9},   // row 1, column 1 of an even square
      {1, 7, 9},   // one row: column 3
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << "x" << c.columns);
    Host fresh;
    ASSERT_TRUE(fresh.select("Record Reader"));
    probe::forgetRecords();
    Image image(c.rows, c.columns);
    const unsigned char centre[] = {image.bytes[c.index], image.bytes[c.index + 1], image.bytes[c.index + 2]};
    ASSERT_TRUE(fresh.reapply(image));
    const unsigned char* record = probe::recordAt(1);
    ASSERT_NE(record, nullptr);
    expectHostFields(record, 1, c.rows, c.columns, centre);
  }
}

TEST_F(RecordSetup, ASecondSetUpRewritesHostFieldsAndKeepsThePlugInsOwn) {
  Image image(5, 4);
  const unsigned char centre[] = {image.bytes[30], image.bytes[31], image.bytes[32]};
  ASSERT_TRUE(host.reapply(image));
  // The reader scribbled over host fields and marked the others in finish.
  probe::forgetRecords();
  Image again(5, 4);
  ASSERT_TRUE(host.reapply(again));
  const unsigned char* record = probe::recordAt(1);
  ASSERT_NE(record, nullptr);
  expectHostFields(record, 1, 5, 4, centre);
  EXPECT_TRUE(probe::markersKept(1));
}

// Sides beyond the int16 fields: those carry 32767, the block the true size. The reader never
// sets the flag, so it is stopped after start and the image stays as it was.
TEST_F(RecordSetup, SidesBeyondInt16AreInTheBlockAndClampedInTheRecord) {
  for (const auto& [rows, columns] : {std::pair{40000, 2}, std::pair{1, 300000}, std::pair{32768, 1}}) {
    SCOPED_TRACE(testing::Message() << rows << "x" << columns);
    Host fresh;
    ASSERT_TRUE(fresh.select("Record Reader"));
    probe::forgetRecords();
    Image image(rows, columns);
    const std::vector<unsigned char> before = image.bytes;
    EXPECT_FALSE(fresh.reapply(image));
    EXPECT_EQ(image.bytes, before);
    for (int selector = 1; selector <= 3; ++selector) {
      SCOPED_TRACE(selector);
      const unsigned char* record = probe::recordAt(selector);
      ASSERT_NE(record, nullptr);
      const size_t centre = 3 * (static_cast<size_t>(rows / 2) * columns + columns / 2);
      expectHostFields(record, selector, rows, columns, &before[centre]);
    }
    EXPECT_EQ(probe::recordAt(4), nullptr) << "no continue after a start that kept int16";
    EXPECT_NE(probe::recordAt(5), nullptr) << "finish after start";
  }
}

TEST_F(RecordSetup, InstancesShareTheTablesButNotTheirErrorTextOrDescriptorBlock) {
  Image image(2, 2);
  ASSERT_TRUE(host.reapply(image));
  const std::vector<unsigned char> first(probe::recordAt(1), probe::recordAt(1) + 556);
  Host other;
  ASSERT_TRUE(other.select("Record Reader"));
  ASSERT_TRUE(other.reapply(image));
  const unsigned char* second = probe::recordAt(1);
  for (int offset : {4, 224, 232, 256, 280, 384, 392, 464}) {
    EXPECT_EQ(pointerAt(first.data(), offset), pointerAt(second, offset)) << "offset " << offset;
  }
  EXPECT_NE(pointerAt(first.data(), 440), pointerAt(second, 440)) << "errorString";
  // Each instance keeps its own scripting parameters.
  EXPECT_NE(pointerAt(first.data(), 432), pointerAt(second, 432)) << "descriptorParameters";
}

}  // namespace

namespace {

// A restore calls no plug-in code at all; the run after it sets the record up for its image and
// sends no parameters selector: the saved settings are replayed.
TEST_F(RecordSetup, ARestoreCallsNothingAndItsRunReplaysWithTheImage) {
  Image image(5, 4);
  const unsigned char centre[] = {image.bytes[30], image.bytes[31], image.bytes[32]};
  ASSERT_TRUE(host.reapply(image));
  unsigned char* blob = nullptr;
  int size = 0;
  filterhost_get_state(host.handle, &blob, &size);
  ASSERT_NE(blob, nullptr);

  Host restored;
  testsupport::loadCatalog(restored.handle, probe::folder());  // a fresh table, so that the restore loads anew
  probe::forgetRecords();
  EXPECT_EQ(filterhost_set_state(restored.handle, blob), 0);
  filterhost_free_state(blob);
  for (int selector = 1; selector <= 5; ++selector) EXPECT_EQ(probe::recordAt(selector), nullptr) << selector;

  Image again(5, 4);
  ASSERT_EQ(filterhost_reapply(restored.handle, &again.view), 1);
  EXPECT_EQ(probe::recordAt(1), nullptr) << "parameters was sent after a restore";
  const unsigned char* record = probe::recordAt(2);
  ASSERT_NE(record, nullptr);
  expectHostFields(record, 2, 5, 4, centre);
}

}  // namespace
