// The saved-state blob codec under the sanitizers: the byte layout, round trips, and a table of
// malformed blobs that must be refused without a read outside their bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/portable/StateBlob.h"

using host::stateblob::BlobFault;
using host::stateblob::StateFields;

namespace {

// The view owns nothing, so the string must outlive each use of it; a temporary lasts only to the
// end of its statement. It spans size() bytes, so zero bytes inside or at the end of the string
// are part of it.
std::span<const std::byte> view(const std::string& text) { return std::as_bytes(std::span(text.data(), text.size())); }
std::span<const std::byte> view(const std::vector<unsigned char>& bytes) { return std::as_bytes(std::span(bytes)); }

// Copies the number out with memcpy because fields after a variable-length one fall at any offset:
// the instance id at 146 in the layout test is not a multiple of 4, so reading through a cast
// pointer would be misaligned. Nothing checks the bounds here: the caller vouches for four bytes
// at offset.
int32_t int32At(const unsigned char* blob, size_t offset) {
  int32_t value;
  std::memcpy(&value, blob + offset, sizeof value);
  return value;
}

// Builds blobs field by field, so that each table row reads as the lengths it declares.
struct BlobBuilder {
  // The bytes collected so far, in blob order. The extension helpers below append a finished
  // descriptor to them directly.
  std::vector<unsigned char> bytes;
  // Appends the value's four bytes in the machine's own byte order, the same order int32At reads
  // back. Returning the builder lets a row chain its fields.
  BlobBuilder& int32(int32_t value) {
    const auto* raw = reinterpret_cast<const unsigned char*>(&value);
    bytes.insert(bytes.end(), raw, raw + 4);
    return *this;
  }
  // Stands in for content whose values do not matter. The count becomes unsigned, so a negative
  // length must not reach it; rows with a negative length field give their real byte count here.
  BlobBuilder& fill(size_t count, unsigned char value = 0xAB) {
    bytes.insert(bytes.end(), count, value);
    return *this;
  }
  BlobBuilder& text(const std::string& characters) {  // written as given, zero bytes included
    bytes.insert(bytes.end(), characters.begin(), characters.end());
    return *this;
  }
  // Gives the bytes as written, with whatever totalSize the caller put first. Rows that lie about
  // totalSize need this one rather than sized().
  std::vector<unsigned char> build() const { return bytes; }
  // The bytes with the leading totalSize field set to their count.
  std::vector<unsigned char> sized() const {
    // Works on a copy, so the builder itself keeps its placeholder and can still be extended.
    std::vector<unsigned char> copy = bytes;
    const auto total = static_cast<int32_t>(copy.size());
    // Overwrites the first four bytes, so the builder must already hold a number there; the rows
    // start with int32(0) for this purpose.
    std::memcpy(copy.data(), &total, sizeof total);
    return copy;
  }
};

// A well-formed blob: P parameter bytes, path "C:\\x.8bf", name "Blur", key 7.
BlobBuilder validBlob(int32_t parameterLength = 4) {
  // The explicit count keeps the closing zero byte: eight characters and the zero make 9. Without
  // it the string would stop at the first zero and the declared length would be one too high.
  const std::string path("C:\\x.8bf\0", 9);
  const std::string name("Blur\0", 5);
  BlobBuilder builder;
  // Five 4-byte numbers make the 20: totalSize, the three lengths and the instance id. With the
  // default of 4 parameter bytes the blob is 20 + 4 + 9 + 5 = 38 bytes, a size the extension tests
  // build on.
  builder.int32(20 + parameterLength + 9 + 5).int32(parameterLength).fill(parameterLength);
  builder.int32(9).text(path).int32(5).text(name).int32(7);
  return builder;
}

// A heap copy of exactly the blob's bytes, so that ASan sees any read past them.
struct ExactCopy {
  // A vector may own more memory than its size, and a read into that spare room could go
  // unnoticed. This array ends exactly where the blob does.
  std::unique_ptr<unsigned char[]> bytes;
  explicit ExactCopy(const std::vector<unsigned char>& source) : bytes(new unsigned char[source.size()]) {
    // An empty vector's data() may be null, which memcpy does not accept even for zero bytes. The
    // truncation test does pass an empty blob.
    if (!source.empty()) std::memcpy(bytes.get(), source.data(), source.size());
  }
};

}  // namespace

// Pins the offsets by hand instead of going through the reader, so a mistake shared by writer and
// reader still shows. The sizes add up as 20 + 100 + 20 + 10 = 150.
TEST(StateBlobLayout, HundredByteBlockWithNineteenCharacterPathGivesTheHundredFiftyByteBlob) {
  std::vector<unsigned char> parameters(100);
  // The values 1 to 100 are all different and none is zero, so a block shifted by even one byte
  // fails the comparison.
  for (size_t i = 0; i < parameters.size(); ++i) parameters[i] = static_cast<unsigned char>(i + 1);
  const std::string path("C:\\filters\\blur.8bf", 19);
  const std::string pathWithZero = path + '\0';
  const std::string name("GaussBlur", 9);
  const std::string nameWithZero = name + '\0';

  // Starts at a value no blob can have, so the 150 below must come from the writer.
  int32_t size = -1;
  unsigned char* blob =
      host::stateblob::writeBlob({view(parameters), view(pathWithZero), view(nameWithZero), 3, false, {}}, &size);
  ASSERT_NE(blob, nullptr);
  ASSERT_EQ(size, 150);
  EXPECT_EQ(int32At(blob, 0), 150);
  EXPECT_EQ(int32At(blob, 4), 100);
  EXPECT_EQ(std::memcmp(blob + 8, parameters.data(), 100), 0);
  // The path length counts the closing zero, 19 + 1 = 20. It sits at 108, after the two leading
  // numbers and the 100 parameter bytes (4 + 4 + 100).
  EXPECT_EQ(int32At(blob, 108), 20);
  EXPECT_EQ(std::memcmp(blob + 112, pathWithZero.data(), 20), 0);
  EXPECT_EQ(int32At(blob, 132), 10);
  EXPECT_EQ(std::memcmp(blob + 136, nameWithZero.data(), 10), 0);
  // The last number follows the 10 name bytes that start at 136, and its four bytes end the blob
  // at 150.
  EXPECT_EQ(int32At(blob, 146), 3);
  // The caller owns what writeBlob returns and releases it with free, not delete.
  std::free(blob);
}

TEST(StateBlobRoundTrip, ReaderReturnsWhatTheWriterWroteForEveryParameterLength) {
  const std::string path("D:\\p\\f.8bf\0", 11);
  // 255 characters and the zero byte make a name length of 256; one more is refused by the writer
  // and the reader in the tests below.
  const std::string name(std::string(255, 'n') + '\0');  // the longest name the format holds
  // 0 covers an empty block, 50 and 100 the sizes other writers use, and 70000 a length that does
  // not fit in 16 bits.
  for (size_t length : {0u, 1u, 50u, 100u, 400u, 70000u}) {
    SCOPED_TRACE(length);
    std::vector<unsigned char> parameters(length);
    // The low byte of i * 7 takes all 256 values before it repeats, so the pattern shows misplaced
    // bytes in the long block too.
    for (size_t i = 0; i < length; ++i) parameters[i] = static_cast<unsigned char>(i * 7);
    int32_t size = 0;
    unsigned char* blob = host::stateblob::writeBlob({view(parameters), view(path), view(name), -5, false, {}}, &size);
    ASSERT_NE(blob, nullptr);
    StateFields fields;
    // This overload gets only a pointer and has to take the blob's extent from totalSize. The
    // overload taking a span also knows how many bytes are really there.
    ASSERT_EQ(host::stateblob::readBlob(blob, &fields), BlobFault::none);
    ASSERT_EQ(fields.parameterBytes.size(), length);
    EXPECT_TRUE(std::equal(parameters.begin(), parameters.end(),
                           reinterpret_cast<const unsigned char*>(fields.parameterBytes.data())));
    // Built from pointer and size, so the closing zero is compared as well: the fields come back
    // with their terminator, just as they went in.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(fields.modulePath.data()), fields.modulePath.size()), path);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(fields.filterName.data()), fields.filterName.size()), name);
    EXPECT_EQ(fields.savedInstanceId, -5);
    // Writing what was read gives the same bytes.
    int32_t againSize = 0;
    // The fields are views and may refer to the first blob's memory, so that blob is freed only
    // after this second write and the comparison.
    unsigned char* again = host::stateblob::writeBlob(fields, &againSize);
    ASSERT_EQ(againSize, size);
    EXPECT_EQ(std::memcmp(again, blob, static_cast<size_t>(size)), 0);
    std::free(again);
    std::free(blob);
  }
}

// Guards compatibility with blobs this writer did not make: a path length of 0 is valid and needs
// no zero byte, although a name always needs at least one.
TEST(StateBlobRoundTrip, ForeignBlobsWithFiftyOrHundredBytesAndAnEmptyPathAreRead) {
  // Other writers always save 100 or 50 bytes; some leave the path out (length 0).
  for (int32_t length : {50, 100}) {
    BlobBuilder builder;
    // The totals are 20 + 50 + 0 + 3 = 73 and 20 + 100 + 0 + 3 = 123; the 3 is "ab" with its zero
    // byte.
    builder.int32(20 + length + 0 + 3).int32(length).fill(length, 0x11).int32(0);
    builder.int32(3).text(std::string("ab\0", 3)).int32(2);
    StateFields fields;
    // The blob is a temporary that ends with this statement, so the checks below look at sizes and
    // the instance id, not at the bytes behind the views.
    ASSERT_EQ(host::stateblob::readBlob(view(builder.build()), &fields), BlobFault::none) << length;
    EXPECT_EQ(fields.parameterBytes.size(), static_cast<size_t>(length));
    EXPECT_TRUE(fields.modulePath.empty());
    EXPECT_EQ(fields.savedInstanceId, 2);
  }
}

// A blob that saves but cannot be loaded again would lose the user's settings, so the writer has
// to refuse at save time.
TEST(StateBlobWriter, RefusesFieldsItsReaderWouldRefuse) {
  const std::string path("p\0", 2);
  const std::string name("n\0", 2);
  const std::string unterminated("n", 1);
  const std::string innerZero("a\0b\0", 4);
  const std::string longName(std::string(256, 'n') + '\0');
  // One byte over the limit, and real memory, because the view's size is what the writer measures.
  const std::vector<unsigned char> hugeBlock(host::stateblob::maxParameterLength + 1);
  // The fields in the table are views of the strings and the block above, which therefore have to
  // stay named variables. An empty parameter block is valid, as the round trip with length 0
  // shows, so it is not what gets these rows refused.
  struct Case {
    const char* what;
    StateFields fields;
  } cases[] = {
      {"parameter block above 64 MiB", {view(hugeBlock), view(path), view(name), 0, false, {}}},
      {"name without zero byte", {{}, view(path), view(unterminated), 0, false, {}}},
      {"name with an inner zero", {{}, view(path), view(innerZero), 0, false, {}}},
      {"name of 256 characters", {{}, view(path), view(longName), 0, false, {}}},
      {"empty name", {{}, view(path), {}, 0, false, {}}},
      {"path without zero byte", {{}, view(unterminated), view(name), 0, false, {}}},
  };
  for (const Case& row : cases) {
    // A size that cannot be mistaken for a reset one: on refusal the writer must set it to 0, not
    // leave it as it was.
    int32_t size = 12345;
    EXPECT_EQ(host::stateblob::writeBlob(row.fields, &size), nullptr) << row.what;
    EXPECT_EQ(size, 0) << row.what;
  }
}

// Each row is a whole blob as bytes; every totalSize in it is honest about the bytes present
// unless the row says otherwise, so the pointer reader (which has no size) may run on it too.
TEST(StateBlobReader, MalformedBlobsAreRefusedWithTheirFaultAndLeaveTheFieldsAlone) {
  const std::string name("Blur\0", 5);
  // Most rows share a 26-byte frame: 20 for the numbers, 1 path byte and 5 name bytes. Lengths
  // that run over do so narrowly: 14 bytes follow the path length, so 15 is refused, and 9 follow
  // the name length, so 10 is. In the cut-off row, one byte is left where the instance id needs
  // four.
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    BlobFault fault;
    bool totalSizeCoversBytes;  // false: totalSize claims more than the bytes here
  } cases[] = {
      {"totalSize below the five numbers", BlobBuilder().int32(19).fill(15).build(), BlobFault::totalSizeOutOfRange,
       true},
      {"totalSize negative", BlobBuilder().int32(-1).fill(16).build(), BlobFault::totalSizeOutOfRange, true},
      {"totalSize absurdly large", BlobBuilder().int32(0x7FFFFFFF).fill(16).build(), BlobFault::totalSizeOutOfRange,
       false},
      {"totalSize more than the bytes at hand",
       [] {
         auto b = validBlob().build();
         // Raises the lowest byte of totalSize, which comes first on a little-endian machine: 38
         // becomes 39 with 38 bytes present.
         b[0] += 1;
         return b;
       }(),
       BlobFault::totalSizeOutOfRange, false},
      {"parameterLength negative",
       BlobBuilder().int32(0).int32(-4).int32(1).fill(1, 0).int32(5).text(name).int32(0).sized(),
       BlobFault::parameterLength, true},
      {"parameterLength running past totalSize",
       BlobBuilder().int32(0).int32(1000).int32(1).fill(1, 0).int32(5).text(name).int32(0).sized(),
       BlobFault::parameterLength, true},
      {"parameterLength above 64 MiB",
       BlobBuilder()
           .int32(0)
           .int32(host::stateblob::maxParameterLength + 1)
           .int32(1)
           .fill(1, 0)
           .int32(5)
           .text(name)
           .int32(0)
           .sized(),
       BlobFault::parameterLength, true},
      {"pathLength negative", BlobBuilder().int32(0).int32(0).int32(-1).fill(4, 0).int32(5).text(name).int32(0).sized(),
       BlobFault::pathLength, true},
      {"pathLength running past totalSize",
       BlobBuilder().int32(0).int32(0).int32(15).fill(1, 0).int32(5).text(name).int32(0).sized(), BlobFault::pathLength,
       true},
      {"nameLength 0", BlobBuilder().int32(0).int32(0).int32(1).fill(1, 0).int32(0).int32(0).sized(),
       BlobFault::nameLength, true},
      {"nameLength negative", BlobBuilder().int32(0).int32(0).int32(1).fill(1, 0).int32(-5).text(name).int32(0).sized(),
       BlobFault::nameLength, true},
      {"nameLength 257",
       BlobBuilder()
           .int32(20 + 1 + 257)
           .int32(0)
           .int32(1)
           .fill(1, 0)
           .int32(257)
           .text(std::string(256, 'n') + '\0')
           .int32(0)
           .sized(),
       BlobFault::nameLength, true},
      {"nameLength running past totalSize",
       BlobBuilder().int32(0).int32(0).int32(1).fill(1, 0).int32(10).text(name).int32(0).sized(), BlobFault::nameLength,
       true},
      {"name without its zero byte",
       BlobBuilder().int32(0).int32(0).int32(1).fill(1, 0).int32(5).text("Blurr").int32(0).sized(),
       BlobFault::nameUnterminated, true},
      {"name with a zero byte inside",
       BlobBuilder().int32(0).int32(0).int32(1).fill(1, 0).int32(5).text(std::string("Bl\0r\0", 5)).int32(0).sized(),
       BlobFault::nameUnterminated, true},
      {"savedInstanceId cut off by totalSize",
       BlobBuilder().int32(0).int32(0).int32(1).fill(1, 0).int32(5).text(name).fill(1).sized(), BlobFault::sizeMismatch,
       true},
      {"totalSize larger than the fields",
       [&] {
         auto b = validBlob().fill(3).build();
         // Raises totalSize from 38 to 41 to cover the three extra bytes. The size is then honest,
         // but the fields end at 38, and three bytes are too few for an extension header.
         b[0] += 3;
         return b;
       }(),
       BlobFault::sizeMismatch, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    // The instance id is set to a value that appears in no row, so a reader that stores fields
    // before it has checked the whole blob is caught.
    StateFields sentinel;
    sentinel.savedInstanceId = 424242;
    StateFields fields = sentinel;
    // The exact fault matters, not just the refusal: a row that failed an earlier check would
    // otherwise pass without testing its own.
    EXPECT_EQ(host::stateblob::readBlob(view(row.bytes), &fields), row.fault);
    EXPECT_EQ(fields.savedInstanceId, 424242);
    EXPECT_TRUE(fields.parameterBytes.empty() && fields.filterName.empty());
    if (row.totalSizeCoversBytes) {
      // The pointer overload may read up to totalSize, so a row marked as covered must not claim
      // more than it has. Both sides are widened to signed 64 bits so that a totalSize of -1
      // compares as below the size, not as a huge unsigned number.
      ASSERT_LE(int64_t{int32At(row.bytes.data(), 0)}, static_cast<int64_t>(row.bytes.size()));
      ExactCopy copy(row.bytes);
      // The same fault is expected without a known size, and the heap copy turns a read past the
      // end into a sanitizer report.
      EXPECT_EQ(host::stateblob::readBlob(copy.bytes.get(), &fields), row.fault);
      EXPECT_EQ(fields.savedInstanceId, 424242);
    }
  }
}

// The blob has 20 + 10 + 9 + 5 = 44 bytes and its totalSize stays 44, so the loop tries the
// lengths 0 to 43. Below 4 not even totalSize is complete.
TEST(StateBlobReader, EveryTruncationOfAValidBlobIsRefused) {
  const std::vector<unsigned char> whole = validBlob(10).build();
  StateFields fields;
  ASSERT_EQ(host::stateblob::readBlob(view(whole), &fields), BlobFault::none);
  for (size_t length = 0; length < whole.size(); ++length) {
    // The bytes at hand end early, whatever totalSize claims.
    ExactCopy copy(std::vector<unsigned char>(whole.begin(), whole.begin() + length));
    StateFields untouched;
    untouched.savedInstanceId = 99;
    // Passes the true length with the exact copy. Any fault will do here, since the point is that
    // no prefix is accepted or read beyond its end.
    EXPECT_NE(host::stateblob::readBlob(std::as_bytes(std::span(copy.bytes.get(), length)), &untouched),
              BlobFault::none)
        << length;
    EXPECT_EQ(untouched.savedInstanceId, 99) << length;
  }
}

// ---- the extension that carries scripting parameters ----

namespace {

// A descriptor of one integer 'cTl0' = 5, encoded by hand as the format lays it out.
std::vector<unsigned char> oneIntegerDescriptor() {
  BlobBuilder d;
  // The item count, then one item: its key, a kind byte (1 for an integer) and the value. That is
  // 4 + 4 + 1 + 4 = 13 bytes, with the kind byte at offset 8, where the malformed variants change
  // it.
  d.int32(1).int32(0x63546C30).fill(1, 1).int32(5);
  return d.build();
}

// validBlob(4) followed by an extension with these fields.
std::vector<unsigned char> withExtension(int32_t tag, int32_t version, int32_t length,
                                         const std::vector<unsigned char>& descriptor) {
  // The length is given apart from the descriptor so that a row can declare a wrong one. totalSize
  // still comes out right through sized(), which leaves the extension as the place of the fault.
  BlobBuilder builder = validBlob(4);
  // The version 1 header takes 12 bytes, so with the 13-byte descriptor the blob grows from 38 to
  // 63.
  builder.int32(tag).int32(version).int32(length);
  builder.bytes.insert(builder.bytes.end(), descriptor.begin(), descriptor.end());
  return builder.sized();
}

constexpr int32_t tag = static_cast<int32_t>(host::stateblob::extensionTag);

// validBlob(4) followed by a version 2 extension: the block's kind, then the descriptor.
std::vector<unsigned char> withKind(int32_t kind, int32_t length, const std::vector<unsigned char>& descriptor) {
  BlobBuilder builder = validBlob(4);
  // Version 2 puts the kind before the length, for a header of 16 bytes. A length of -1 says that
  // no descriptor follows, which differs from 0, a descriptor with no bytes.
  builder.int32(tag).int32(2).int32(kind).int32(length);
  builder.bytes.insert(builder.bytes.end(), descriptor.begin(), descriptor.end());
  return builder.sized();
}

}  // namespace

TEST(StateBlobExtension, DescriptorFollowsTheFieldsAndRoundTrips) {
  const std::vector<unsigned char> descriptor = oneIntegerDescriptor();
  const std::vector<unsigned char> plain = validBlob(4).build();
  StateFields fields;
  ASSERT_EQ(host::stateblob::readBlob(view(plain), &fields), BlobFault::none);
  EXPECT_FALSE(fields.hasDescriptor);
  // The flag and the view are set together: the flag decides whether the descriptor is written,
  // the view supplies its bytes.
  fields.hasDescriptor = true;
  fields.descriptor = view(descriptor);

  int32_t size = 0;
  unsigned char* blob = host::stateblob::writeBlob(fields, &size);
  ASSERT_NE(blob, nullptr);
  ASSERT_EQ(static_cast<size_t>(size), plain.size() + 12 + descriptor.size());
  EXPECT_EQ(int32At(blob, 0), size);
  // The plain fields are unchanged, byte for byte; only totalSize counts the extension.
  EXPECT_EQ(std::memcmp(blob + 4, plain.data() + 4, plain.size() - 4), 0);
  EXPECT_EQ(std::memcmp(blob + plain.size(), "fhxt", 4), 0);
  EXPECT_EQ(int32At(blob, plain.size() + 4), 1);
  EXPECT_EQ(int32At(blob, plain.size() + 8), static_cast<int32_t>(descriptor.size()));
  EXPECT_EQ(std::memcmp(blob + plain.size() + 12, descriptor.data(), descriptor.size()), 0);

  StateFields back;
  ASSERT_EQ(host::stateblob::readBlob(blob, &back), BlobFault::none);
  ASSERT_TRUE(back.hasDescriptor);
  // The form with both ends given also compares the lengths, so a descriptor that came back
  // shorter or longer fails.
  EXPECT_TRUE(std::equal(descriptor.begin(), descriptor.end(),
                         reinterpret_cast<const unsigned char*>(back.descriptor.data()),
                         reinterpret_cast<const unsigned char*>(back.descriptor.data()) + back.descriptor.size()));
  EXPECT_EQ(back.savedInstanceId, 7);
  std::free(blob);

  // Without a descriptor the writer gives the plain layout exactly.
  fields.hasDescriptor = false;
  blob = host::stateblob::writeBlob(fields, &size);
  ASSERT_NE(blob, nullptr);
  ASSERT_EQ(static_cast<size_t>(size), plain.size());
  EXPECT_EQ(std::memcmp(blob, plain.data(), plain.size()), 0);
  std::free(blob);
}

TEST(StateBlobExtension, MalformedExtensionsAreRefusedWithTheirFault) {
  const std::vector<unsigned char> good = oneIntegerDescriptor();
  const auto length = static_cast<int32_t>(good.size());
  std::vector<unsigned char> badBoolean = good;
  badBoolean[8] = 4;  // kind boolean, whose value byte 5 is neither 0 nor 1
  std::vector<unsigned char> unknownKind = good;
  unknownKind[8] = 99;
  std::vector<unsigned char> countTooHigh = good;
  // The count's lowest byte comes first on a little-endian machine, so this declares two items
  // where the 13 bytes hold one.
  countTooHigh[0] = 2;
  // An object nested nine deep, one more than the format allows.
  std::vector<unsigned char> deep = BlobBuilder().int32(0).build();
  for (int level = 0; level < 10; ++level) {
    BlobBuilder outer;
    // Wraps what has been built so far as the value of a single item of kind 9, an object, with
    // its byte count in front. Each pass adds 17 bytes, so ten passes take the empty 4-byte
    // descriptor to 174, and the inner lengths stay correct throughout.
    outer.int32(1).int32(0x6F626A31).fill(1, 9).int32(0x6E657374).int32(static_cast<int32_t>(deep.size()));
    outer.bytes.insert(outer.bytes.end(), deep.begin(), deep.end());
    deep = outer.build();
  }
  // The declared length must match the 13 bytes exactly: 12 leaves one over and 14 runs past the
  // end. The length near 2^31 is there for the arithmetic: added to the 50 bytes before the
  // descriptor, it exceeds the 32-bit signed range.
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    BlobFault fault;
  } cases[] = {
      {"trailing bytes fewer than an extension header",
       [] {
         BlobBuilder b = validBlob(4);
         // One byte short of the 12-byte header, so the tag is not judged and the fault is the
         // same as for any stray bytes.
         b.fill(11);
         return b.sized();
       }(),
       BlobFault::sizeMismatch},
      {"another tag", withExtension(0x12345678, 1, length, good), BlobFault::extensionTag},
      {"version 0", withExtension(tag, 0, length, good), BlobFault::extensionVersion},
      {"version 3", withExtension(tag, 3, length, good), BlobFault::extensionVersion},
      {"descriptorLength negative", withExtension(tag, 1, -1, good), BlobFault::extensionLength},
      {"descriptorLength short of the end", withExtension(tag, 1, length - 1, good), BlobFault::extensionLength},
      {"descriptorLength past the end", withExtension(tag, 1, length + 1, good), BlobFault::extensionLength},
      {"descriptorLength near 2^31", withExtension(tag, 1, 0x7FFFFFF0, good), BlobFault::extensionLength},
      {"empty descriptor bytes", withExtension(tag, 1, 0, {}), BlobFault::descriptorMalformed},
      {"boolean neither 0 nor 1", withExtension(tag, 1, length, badBoolean), BlobFault::descriptorMalformed},
      {"unknown value kind", withExtension(tag, 1, length, unknownKind), BlobFault::descriptorMalformed},
      {"item count above the items present", withExtension(tag, 1, length, countTooHigh),
       BlobFault::descriptorMalformed},
      {"objects nested too deep", withExtension(tag, 1, static_cast<int32_t>(deep.size()), deep),
       BlobFault::descriptorMalformed},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    StateFields fields;
    fields.savedInstanceId = 424242;
    EXPECT_EQ(host::stateblob::readBlob(view(row.bytes), &fields), row.fault);
    EXPECT_EQ(fields.savedInstanceId, 424242);
    // Several rows have a good header and fail only inside the descriptor; even then the flag must
    // not have been set.
    EXPECT_FALSE(fields.hasDescriptor);
    ExactCopy copy(row.bytes);
    // These blobs all come from sized(), so totalSize matches the bytes and the pointer overload
    // can run on every row without a guard.
    EXPECT_EQ(host::stateblob::readBlob(copy.bytes.get(), &fields), row.fault);
  }
  // The good descriptor in the same frame is accepted: each row fails for its one change.
  StateFields fields;
  EXPECT_EQ(host::stateblob::readBlob(view(withExtension(tag, 1, length, good)), &fields), BlobFault::none);
}

// ---- version 2: the kind of the parameter block ----

// A block that was not a handle of the host's suite is written with version 2, with or without a
// descriptor; a host-handle block keeps the layouts of before, so older readers take it.
TEST(StateBlobExtension, TheBlocksKindRoundTripsInVersionTwoAndOnlyThere) {
  const std::vector<unsigned char> descriptor = oneIntegerDescriptor();
  const std::vector<unsigned char> plain = validBlob(4).build();
  for (const bool withDescriptor : {false, true}) {
    for (const int32_t kind : {1, 2}) {
      SCOPED_TRACE(std::to_string(kind) + (withDescriptor ? " with a descriptor" : " alone"));
      StateFields fields;
      ASSERT_EQ(host::stateblob::readBlob(view(plain), &fields), BlobFault::none);
      // A plain blob has no place for a kind, so it reads as 0, the host-handle block.
      EXPECT_EQ(fields.parameterKind, 0);
      fields.parameterKind = kind;
      fields.hasDescriptor = withDescriptor;
      if (withDescriptor) fields.descriptor = view(descriptor);
      int32_t size = 0;
      unsigned char* blob = host::stateblob::writeBlob(fields, &size);
      ASSERT_NE(blob, nullptr);
      const size_t descriptorBytes = withDescriptor ? descriptor.size() : 0;
      // 38 + 16 = 54 bytes alone and 67 with the descriptor. Even without a descriptor the
      // extension is written, since nothing else in the blob carries the kind.
      ASSERT_EQ(static_cast<size_t>(size), plain.size() + 16 + descriptorBytes);
      EXPECT_EQ(std::memcmp(blob + 4, plain.data() + 4, plain.size() - 4), 0);
      EXPECT_EQ(std::memcmp(blob + plain.size(), "fhxt", 4), 0);
      EXPECT_EQ(int32At(blob, plain.size() + 4), 2);
      EXPECT_EQ(int32At(blob, plain.size() + 8), kind);
      // -1 marks the absent descriptor. Writing 0 would not do, as the reader refuses an empty
      // descriptor as malformed.
      EXPECT_EQ(int32At(blob, plain.size() + 12), withDescriptor ? static_cast<int32_t>(descriptor.size()) : -1);
      StateFields back;
      ASSERT_EQ(host::stateblob::readBlob(blob, &back), BlobFault::none);
      EXPECT_EQ(back.parameterKind, kind);
      EXPECT_EQ(back.hasDescriptor, withDescriptor);
      EXPECT_EQ(back.descriptor.size(), descriptorBytes);
      EXPECT_EQ(back.parameterBytes.size(), 4u);
      std::free(blob);
    }
  }
  StateFields unknown;
  ASSERT_EQ(host::stateblob::readBlob(view(plain), &unknown), BlobFault::none);
  // Starts from fields that were just read successfully, so the kind is the one reason for the
  // writer to refuse.
  unknown.parameterKind = 3;
  int32_t size = 0;
  EXPECT_EQ(host::stateblob::writeBlob(unknown, &size), nullptr);
  EXPECT_EQ(size, 0);
}

TEST(StateBlobExtension, MalformedVersionTwoExtensionsAreRefusedWithTheirFault) {
  const std::vector<unsigned char> good = oneIntegerDescriptor();
  const auto length = static_cast<int32_t>(good.size());
  // The kind rows with -1 and no bytes after it are well formed apart from the kind. With -1 the
  // blob must end right after the header, so the 13 bytes that follow in one row are a length
  // fault.
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    BlobFault fault;
  } cases[] = {
      {"kind 0, which only the plain layouts mean", withKind(0, -1, {}), BlobFault::parameterKind},
      {"kind 3", withKind(3, -1, {}), BlobFault::parameterKind},
      {"kind negative", withKind(-1, length, good), BlobFault::parameterKind},
      {"no descriptor, yet bytes after it", withKind(1, -1, good), BlobFault::extensionLength},
      {"descriptorLength -2", withKind(1, -2, {}), BlobFault::extensionLength},
      {"descriptorLength past the end", withKind(1, length + 1, good), BlobFault::extensionLength},
      {"descriptorLength short of the end", withKind(2, length - 1, good), BlobFault::extensionLength},
      {"kind cut off by totalSize",
       [] {
         BlobBuilder b = validBlob(4);
         // Tag, version and kind make 12 bytes, enough to be taken as an extension, but version 2
         // still needs its length. The fault is therefore the extension's length and not the size
         // mismatch that 11 stray bytes give.
         b.int32(tag).int32(2).int32(1);
         return b.sized();
       }(),
       BlobFault::extensionLength},
      {"empty descriptor bytes", withKind(1, 0, {}), BlobFault::descriptorMalformed},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    StateFields fields;
    fields.savedInstanceId = 424242;
    EXPECT_EQ(host::stateblob::readBlob(view(row.bytes), &fields), row.fault);
    EXPECT_EQ(fields.savedInstanceId, 424242);
    // The kind comes early in the extension and the length and descriptor are checked too, so a
    // kind stored before those checks would show here.
    EXPECT_EQ(fields.parameterKind, 0);
    ExactCopy copy(row.bytes);
    EXPECT_EQ(host::stateblob::readBlob(copy.bytes.get(), &fields), row.fault);
  }
  StateFields fields;
  // The same frames with correct values are accepted, once with a descriptor and once without, so
  // the refusals above come from what each row changes.
  EXPECT_EQ(host::stateblob::readBlob(view(withKind(1, length, good)), &fields), BlobFault::none);
  EXPECT_EQ(host::stateblob::readBlob(view(withKind(2, -1, {})), &fields), BlobFault::none);
}
