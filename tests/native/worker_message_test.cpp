// The worker message codec: what the writer produces reads back field by field, and the reader
// refuses every header and payload that is not a message, without reading past the bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "isolation/portable/WorkerMessage.h"

namespace {

using workermessage::Field;
using workermessage::Message;
using workermessage::Type;
using workermessage::Writer;

std::vector<std::byte> bytesOf(std::initializer_list<int> values) {
  std::vector<std::byte> out;
  for (int value : values) out.push_back(static_cast<std::byte>(value));
  return out;
}

TEST(WorkerMessage, WrittenFieldsReadBack) {
  const std::vector<std::byte> block = bytesOf({1, 0, 0xFF, 7});
  Writer writer(Type::run);
  writer.integer(Field::rows, 32767)
      .integer(Field::section, -2)
      .text(Field::modulePath, "C:\\Filters\\Blur.8bf")
      .bytes(Field::parameterBytes, block)
      .text(Field::errorText, "");
  const std::vector<std::byte> message = writer.finish();
  ASSERT_GE(message.size(), workermessage::headerSize);
  const auto header = workermessage::readHeader(message);
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(Type::run, header->type);
  ASSERT_EQ(message.size() - workermessage::headerSize, header->payloadSize);

  Message read;
  ASSERT_TRUE(read.parse(std::span(message).subspan(workermessage::headerSize)));
  EXPECT_EQ(32767, read.integer(Field::rows));
  EXPECT_EQ(-2, read.integer(Field::section));
  EXPECT_EQ("C:\\Filters\\Blur.8bf", read.text(Field::modulePath));
  ASSERT_TRUE(read.bytes(Field::parameterBytes).has_value());
  EXPECT_TRUE(std::equal(block.begin(), block.end(), read.bytes(Field::parameterBytes)->begin()));
  EXPECT_EQ("", read.text(Field::errorText));
  EXPECT_FALSE(read.integer(Field::columns).has_value());     // absent
  EXPECT_FALSE(read.integer(Field::modulePath).has_value());  // not an integer field
}

struct HeaderCase {
  const char* what;
  std::vector<std::byte> bytes;
};
void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.what; }

class RefusedHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(RefusedHeader, GivesNothing) {
  EXPECT_FALSE(workermessage::readHeader(GetParam().bytes).has_value()) << GetParam().what;
}

// The protocol version as its two header bytes, and the one after it.
constexpr int versionLow = workermessage::protocolVersion & 0xFF;
constexpr int versionHigh = workermessage::protocolVersion >> 8;
constexpr int nextVersionLow = (workermessage::protocolVersion + 1) & 0xFF;
constexpr int nextVersionHigh = (workermessage::protocolVersion + 1) >> 8;

INSTANTIATE_TEST_SUITE_P(
    Rules, RefusedHeader,
    testing::Values(HeaderCase{"short", bytesOf({'F', 'H', 'W', '1', versionLow, versionHigh, 3, 0, 0, 0, 0})},
                    HeaderCase{"wrong magic", bytesOf({'F', 'H', 'W', '2', versionLow, versionHigh, 3, 0, 0, 0, 0, 0})},
                    HeaderCase{"other version",
                               bytesOf({'F', 'H', 'W', '1', nextVersionLow, nextVersionHigh, 3, 0, 0, 0, 0, 0})},
                    HeaderCase{"type 0", bytesOf({'F', 'H', 'W', '1', versionLow, versionHigh, 0, 0, 0, 0, 0, 0})},
                    HeaderCase{"type 9", bytesOf({'F', 'H', 'W', '1', versionLow, versionHigh, 9, 0, 0, 0, 0, 0})},
                    HeaderCase{"payload above 65 MB",
                               bytesOf({'F', 'H', 'W', '1', versionLow, versionHigh, 3, 0, 0x01, 0x00, 0x10, 0x04})}));

struct PayloadCase {
  const char* what;
  std::vector<std::byte> bytes;
};
void PrintTo(const PayloadCase& c, std::ostream* out) { *out << c.what; }

class RefusedPayload : public testing::TestWithParam<PayloadCase> {};

TEST_P(RefusedPayload, LeavesTheMessageEmpty) {
  Message message;
  EXPECT_FALSE(message.parse(GetParam().bytes)) << GetParam().what;
  EXPECT_FALSE(message.integer(Field::rows).has_value());
}

// tag (4), length (4), value
INSTANTIATE_TEST_SUITE_P(
    Hostile, RefusedPayload,
    testing::Values(PayloadCase{"header cut short", bytesOf({20, 0, 0, 0, 8, 0})},
                    PayloadCase{"value past the end", bytesOf({20, 0, 0, 0, 8, 0, 0, 0, 1, 2, 3})},
                    PayloadCase{"length near 4 GB", bytesOf({40, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1})},
                    PayloadCase{"integer of 4 bytes", bytesOf({20, 0, 0, 0, 4, 0, 0, 0, 1, 2, 3, 4})},
                    PayloadCase{"repeated tag",
                                bytesOf({10, 0, 0, 0, 1, 0, 0, 0, 'a', 10, 0, 0, 0, 1, 0, 0, 0, 'b'})}));

TEST(WorkerMessage, UnknownTagsAreSkipped) {
  // An unknown tag of any size, then rows = 5.
  const std::vector<std::byte> payload =
      bytesOf({0x99, 0, 0, 0, 3, 0, 0, 0, 1, 2, 3, 20, 0, 0, 0, 8, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0});
  Message message;
  ASSERT_TRUE(message.parse(payload));
  EXPECT_EQ(5, message.integer(Field::rows));
}

}  // namespace
