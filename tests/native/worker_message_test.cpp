// The worker message codec: what the writer produces reads back field by field, and the reader
// refuses every header and payload that is not a message, without reading past the bytes. A
// reply's outcome crosses whole: the library reports it as it would one of its own process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "isolation/portable/WorkerMessage.h"

namespace {

using isolation::workermessage::Field;
using isolation::workermessage::Message;
using isolation::workermessage::Type;
using isolation::workermessage::Writer;

// Builds messages with Writer or byte by byte and feeds them to the reading half in its two steps:
// readHeader takes the bytes from the start, Message::parse only the payload after headerSize.
// Parameterized suites hold the malformed headers, the malformed payloads and the outcomes, each
// case carrying a name for the failure text. Outcomes pass through writeReply, which writes,
// finishes and parses, before readOutcome turns the fields back into a RunOutcome. The handmade
// bytes fix the layout, with numbers stored low byte first, so a change of format has to change
// them too.
std::vector<std::byte> bytesOf(std::initializer_list<int> values) {
  std::vector<std::byte> out;
  for (int value : values) out.push_back(static_cast<std::byte>(value));
  return out;
}

TEST(WorkerMessage, WrittenFieldsReadBack) {
  // The zero in the middle and the 0xFF show that a bytes field is carried by its length: neither
  // a terminator nor a sign may alter it.
  const std::vector<std::byte> block = bytesOf({1, 0, 0xFF, 7});
  Writer writer(Type::run);
  writer.integer(Field::rows, 32767)
      .integer(Field::section, -2)
      .text(Field::modulePath, "C:\\Filters\\Blur.8bf")
      .bytes(Field::parameterBytes, block)
      .text(Field::errorText, "");
  const std::vector<std::byte> message = writer.finish();
  // Must hold before the subspan below, whose offset may not exceed the size of the span.
  ASSERT_GE(message.size(), isolation::workermessage::headerSize);
  const auto header = isolation::workermessage::readHeader(message);
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(Type::run, header->type);
  // payloadSize counts the payload alone, without the header's own bytes.
  ASSERT_EQ(message.size() - isolation::workermessage::headerSize, header->payloadSize);

  Message read;
  ASSERT_TRUE(read.parse(std::span(message).subspan(isolation::workermessage::headerSize)));
  EXPECT_EQ(32767, read.integer(Field::rows));
  EXPECT_EQ(-2, read.integer(Field::section));
  EXPECT_EQ("C:\\Filters\\Blur.8bf", read.text(Field::modulePath));
  ASSERT_TRUE(read.bytes(Field::parameterBytes).has_value());
  EXPECT_TRUE(std::equal(block.begin(), block.end(), read.bytes(Field::parameterBytes)->begin()));
  // An empty text that was written is present with length zero, which differs from a field never
  // written: that one gives no value, as columns does below.
  EXPECT_EQ("", read.text(Field::errorText));
  EXPECT_FALSE(read.integer(Field::columns).has_value());     // absent
  EXPECT_FALSE(read.integer(Field::modulePath).has_value());  // not an integer field
}

struct HeaderCase {
  const char* what;
  std::vector<std::byte> bytes;
};
// GoogleTest finds this overload by argument type and prints the case's name instead of dumping
// its bytes.
void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.what; }

class RefusedHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(RefusedHeader, GivesNothing) {
  EXPECT_FALSE(isolation::workermessage::readHeader(GetParam().bytes).has_value()) << GetParam().what;
}

// The protocol version as its two header bytes, and the one after it.
constexpr int versionLow = isolation::workermessage::protocolVersion & 0xFF;
constexpr int versionHigh = isolation::workermessage::protocolVersion >> 8;
// One is added before the split so that a carry reaches the high byte: a version of 255 would give
// 0 here and 1 in nextVersionHigh.
constexpr int nextVersionLow = (isolation::workermessage::protocolVersion + 1) & 0xFF;
constexpr int nextVersionHigh = (isolation::workermessage::protocolVersion + 1) >> 8;

// Each case breaks one rule. A header is 12 bytes: four of magic, two of version, the type from
// the seventh byte, and the payload size in the last four. "short" has 11 bytes. The last case's
// size reads 0x04100001, or 68157441, one byte more than 65 * 1024 * 1024.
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

// Tag 20 is rows, which needs 8 bytes. The cases claim 8 where 3 follow, or give a complete value
// of only 4. The length 0xFFFFFFFF tests the bounds check itself: added to the 8 bytes already
// read in 32 bits it wraps to 7, which would seem to fit. The second expectation makes sure that a
// failed parse leaves no rows value behind.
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

// The reader has to step over the unknown field by its length: 8 bytes of tag and length plus 3 of
// value put the rows tag at offset 11.
TEST(WorkerMessage, UnknownTagsAreSkipped) {
  // An unknown tag of any size, then rows = 5.
  const std::vector<std::byte> payload =
      bytesOf({0x99, 0, 0, 0, 3, 0, 0, 0, 1, 2, 3, 20, 0, 0, 0, 8, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0});
  Message message;
  ASSERT_TRUE(message.parse(payload));
  EXPECT_EQ(5, message.integer(Field::rows));
}

// The reply's payload an outcome is written into, parsed again.
struct WrittenReply {
  // The whole message, header included. It is kept beside the parsed message so that the bytes
  // live as long as the message does, whatever that still refers to.
  std::vector<std::byte> bytes;
  Message message;
};
// Returns void and fills a pointer because the ASSERT macros can only leave a void function. They
// end this function alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
void writeReply(const RunOutcome& outcome, WrittenReply* reply) {
  Writer writer(Type::reply);
  isolation::workermessage::writeOutcome(writer, outcome);
  reply->bytes = writer.finish();
  ASSERT_GE(reply->bytes.size(), isolation::workermessage::headerSize);
  ASSERT_TRUE(reply->message.parse(std::span(reply->bytes).subspan(isolation::workermessage::headerSize)));
}

struct OutcomeCase {
  const char* what;
  RunOutcome outcome;
};
void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.what; }

// The fault fields stay as RunOutcome::of leaves them; faultIn fills them in.
RunOutcome outcomeOf(RunKind kind, int selector = 0, int pluginError = 0, std::string detail = {}) {
  RunOutcome outcome = RunOutcome::of(kind);
  outcome.selector = selector;
  outcome.pluginError = pluginError;
  outcome.detail = std::move(detail);
  return outcome;
}

RunOutcome faultIn(std::string module, std::string pluginFile) {
  RunOutcome outcome = outcomeOf(RunKind::faulted, 4);
  outcome.fault.code = 0xC0000005;
  outcome.fault.address = 0x7FFE12345678ULL;
  // The last parameter uses all 64 bits, so a path that narrows it would fail the comparison.
  outcome.fault.parameters = {1, 0x10, 0xFFFFFFFFFFFFFFFFULL};
  outcome.fault.module = std::move(module);
  // Asks the stored string, because the parameter module has already been moved from.
  outcome.fault.offset = outcome.fault.module.empty() ? 0 : 0x1234;  // an offset only into a module
  outcome.fault.pluginFile = std::move(pluginFile);
  return outcome;
}

class OutcomeOnTheWire : public testing::TestWithParam<OutcomeCase> {};

TEST_P(OutcomeOnTheWire, ReadsBackAsWritten) {
  const RunOutcome& sent = GetParam().outcome;
  WrittenReply reply;
  ASSERT_NO_FATAL_FAILURE(writeReply(sent, &reply));
  const RunOutcome read = isolation::workermessage::readOutcome(reply.message);
  EXPECT_EQ(sent.kind, read.kind);
  EXPECT_EQ(sent.selector, read.selector);
  EXPECT_EQ(sent.pluginError, read.pluginError);
  EXPECT_EQ(sent.detail, read.detail);
  // For kinds other than a fault, these compare what RunOutcome::of left with what readOutcome
  // gives when the message has no fault fields, so the two defaults must agree.
  EXPECT_EQ(sent.fault.code, read.fault.code);
  EXPECT_EQ(sent.fault.address, read.fault.address);
  EXPECT_EQ(sent.fault.parameters, read.fault.parameters);
  EXPECT_EQ(sent.fault.module, read.fault.module);
  EXPECT_EQ(sent.fault.offset, read.fault.offset);
  EXPECT_EQ(sent.fault.pluginFile, read.fault.pluginFile);
  EXPECT_FALSE(read.inWorker);  // the reader's side says where it came from
}

// The negative plug-in errors check that the sign survives. The three faults cover an empty
// pluginFile, both names set, and an empty module, which goes with offset 0.
INSTANTIATE_TEST_SUITE_P(Outcomes, OutcomeOnTheWire,
                         testing::Values(OutcomeCase{"completed", outcomeOf(RunKind::completed)},
                                         OutcomeCase{"cancelled in continue", outcomeOf(RunKind::pluginError, 3, -128)},
                                         OutcomeCase{"error with the plug-in's message",
                                                     outcomeOf(RunKind::pluginError, 2, -30, "no tiles")},
                                         OutcomeCase{"image too large", outcomeOf(RunKind::imageTooLarge, 2)},
                                         OutcomeCase{"mode not taken", outcomeOf(RunKind::modeNotTaken)},
                                         OutcomeCase{"fault inside the plug-in", faultIn("Blur.8bf", "")},
                                         OutcomeCase{"fault raised in a system module",
                                                     faultIn("KERNELBASE.dll", "Blur.8bf")},
                                         OutcomeCase{"fault at an address of no module", faultIn("", "Blur.8bf")}));

// Nothing but a kind this build knows is believed: a reply without one, or with one of a later
// build, is malformed.
TEST(WorkerMessage, OutcomeKindsOutsideTheListAreMalformed) {
  // The low 32 bits of 1 << 40 are all zero, so a reader that narrowed the status before checking
  // its range would take it for 0.
  for (const int64_t status : {int64_t{8}, int64_t{16}, int64_t{-1}, int64_t{1} << 40}) {
    Writer writer(Type::reply);
    // Written directly, since writeOutcome starts from a RunOutcome and its kind.
    writer.integer(Field::status, status);
    const auto bytes = writer.finish();
    Message message;
    // The payload is well formed, so parse accepts it; refusing the value is left to readOutcome.
    ASSERT_TRUE(message.parse(std::span(bytes).subspan(isolation::workermessage::headerSize)));
    EXPECT_EQ(RunKind::malformed, isolation::workermessage::readOutcome(message).kind) << status;
  }
  Message empty;
  // An empty payload is a valid message without fields, so the missing status too is found only by
  // readOutcome.
  ASSERT_TRUE(empty.parse({}));
  EXPECT_EQ(RunKind::malformed, isolation::workermessage::readOutcome(empty).kind);
}

TEST(WorkerMessage, FaultFieldsGoOnlyWithAFault) {
  RunOutcome notFaulted = faultIn("Blur.8bf", "");
  // Only the kind changes and the fault fields stay filled, so writeOutcome has to decide by the
  // kind and not by whether the fields hold anything.
  notFaulted.kind = RunKind::pluginError;
  WrittenReply reply;
  ASSERT_NO_FATAL_FAILURE(writeReply(notFaulted, &reply));
  EXPECT_FALSE(reply.message.integer(Field::exceptionCode).has_value());
  EXPECT_FALSE(reply.message.text(Field::faultModule).has_value());
}

}  // namespace
