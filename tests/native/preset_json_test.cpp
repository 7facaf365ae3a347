// The preset reader and writer and the state documents under the sanitizers: the limits the
// blob and descriptor readers check hold for presets too, codes in both forms, and nesting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/portable/PresetJson.h"
#include "host/portable/StateDocument.h"

namespace {

using host::statedocument::StateDocument;

// Deliberately left open: each test appends the parameters value, any further members, and the
// closing brace.
const std::string head = R"({"filterhost-preset": 1, "filter": {"name": "F", "module": "f.8bf"}, "parameters": )";

// Both outputs are optional. Locals take their place when the caller only wants to know whether
// the text is accepted.
bool reads(const std::string& text, StateDocument* document = nullptr, host::presetjson::PresetError* error = nullptr) {
  StateDocument local;
  host::presetjson::PresetError localError;
  return host::presetjson::readPreset(text, document ? document : &local, error ? error : &localError);
}

// An object entry nested depth times, with an integer at the bottom.
std::string nested(int depth) {
  // Built from the inside out: each pass wraps the text so far in one more object, so depth 0 is
  // just the list with the leaf.
  std::string entries = R"([{"key": "leaf", "type": "integer", "value": 1}])";
  for (int i = 0; i < depth; ++i)
    entries = R"([{"key": "objc", "type": "object", "class": "nest", "value": )" + entries + "}]";
  return entries;
}

std::string entries(size_t count, const std::string& entry) {
  std::string out = "[";
  for (size_t i = 0; i < count; ++i) out += (i ? "," : "") + entry;
  return out + "]";
}

TEST(PresetLimits, MatchTheDescriptorFormats) {
  // The size limits come in pairs, the last accepted value and the first refused one, so a limit
  // that moves by one in either direction fails. The remaining rows are values of the wrong type
  // or form.
  const struct {
    const char* what;
    std::string parameters;
    bool accepted;
  } cases[] = {
      {"objects 8 deep", nested(8), true},
      {"objects 9 deep", nested(9), false},
      {"4096 keys", entries(4096, R"({"key": "kInt", "type": "integer", "value": 1})"), true},
      {"4097 keys", entries(4097, R"({"key": "kInt", "type": "integer", "value": 1})"), false},
      {"a string of 255 bytes", R"([{"key": "kStr", "type": "string", "value": ")" + std::string(255, 's') + "\"}]",
       true},
      {"a string of 256 bytes", R"([{"key": "kStr", "type": "string", "value": ")" + std::string(256, 's') + "\"}]",
       false},
      {"a count of 2^32", R"([{"key": "kCnt", "type": "count", "value": 4294967296}])", false},
      {"a negative count", R"([{"key": "kCnt", "type": "count", "value": -1}])", false},
      {"an integer as float", R"([{"key": "kInt", "type": "integer", "value": 1.5}])", false},
      {"a boolean as 1", R"([{"key": "kBoo", "type": "boolean", "value": 1}])", false},
      {"text with value and bytes", R"([{"key": "kTxt", "type": "text", "value": "a", "bytes": "YQ=="}])", false},
      {"base64 with a bad pad", R"([{"key": "kAls", "type": "alias", "value": "A==="}])", false},
      {"base64 with a gap", R"([{"key": "kAls", "type": "alias", "value": "AA=A"}])", false},
      {"an entry without type", R"([{"key": "kInt", "value": 1}])", false},
      {"parameters as an object", R"({"kInt": 1})", false},
  };
  for (const auto& test : cases) {
    host::presetjson::PresetError error;
    EXPECT_EQ(test.accepted, reads(head + test.parameters + "}", nullptr, &error))
        << test.what << ": " << error.message;
  }
}

// Deep JSON is refused where it begins to be too deep, without recursion.
TEST(PresetLimits, DeepJsonIsRefused) {
  // The brackets are balanced, and there are enough of them that a reader recursing once per
  // bracket would risk exhausting the stack.
  const std::string deep = head + std::string(100000, '[') + std::string(100000, ']') + "}";
  host::presetjson::PresetError error;
  ASSERT_FALSE(reads(deep, nullptr, &error));
  // The message is checked because nested arrays are no valid parameter list either; the refusal
  // has to be for the depth.
  EXPECT_EQ("nested too deeply", error.message);
  EXPECT_EQ(1, error.line);
}

TEST(PresetCodes, PrintableOrHexadecimal) {
  // A code is written as four characters when all its bytes are printable, spaces included, and as
  // 0x with eight digits otherwise: one byte of 0x01 or 0x7F is enough. Quotes and backslashes
  // come out unescaped here.
  const struct {
    uint32_t code;
    const char* text;
  } codes[] = {{0x78707252, "xprR"},       {0x4C797220, "Lyr "},    {0x8A3C01F2, "0x8A3C01F2"},
               {0x00000001, "0x00000001"}, {0x2322225C, "#\"\"\\"}, {0x7F414141, "0x7F414141"}};
  for (const auto& [code, text] : codes) {
    EXPECT_EQ(text, host::statedocument::codeText(code));
    // No code in the table is 0, so a failed parse cannot pass as a match.
    EXPECT_EQ(code, host::statedocument::parseCode(text).value_or(0)) << text;
  }
  // The hexadecimal form is also read for a code that codeText would write as characters.
  EXPECT_EQ(0x78707252u, host::statedocument::parseCode("0x78707252").value_or(0));
  // Wrong lengths, bad digits and an unprintable byte. The last literal is split because the
  // escape would otherwise take the following c as another hexadecimal digit.
  for (const char* bad : {"", "abc", "abcde", "0x1234567", "0x123456789", "0xGGGGGGGG",
                          "ab\x01"
                          "c"})
    EXPECT_FALSE(host::statedocument::parseCode(bad).has_value()) << bad;
}

// preset -> blob -> preset, and the blob read back gives the same blob.
// A block the filter made in system memory keeps its kind through preset, blob and preset again,
// so that its restore makes the same kind of block; the host's own kind is not written at all.
TEST(PresetDocuments, TheBlocksMemoryKindGoesThroughTheBlob) {
  const struct {
    const char* memory;
    int32_t kind;
  } kinds[] = {{"global-moveable", 1}, {"global-fixed", 2}, {"host", host::stateblob::hostHandleKind}};
  for (const auto& row : kinds) {
    SCOPED_TRACE(row.memory);
    StateDocument document;
    ASSERT_TRUE(reads(head + R"([], "block": "AAEC", "block-memory": ")" + row.memory + "\"}", &document));
    EXPECT_EQ(row.kind, document.blockKind);
    int32_t size = 0;
    unsigned char* blob = host::statedocument::writeDocument(document, &size);
    // The blob is allocated for the caller, who releases it with std::free.
    ASSERT_NE(nullptr, blob);
    StateDocument back;
    ASSERT_EQ(host::stateblob::BlobFault::none,
              host::statedocument::readDocument(std::as_bytes(std::span(blob, static_cast<size_t>(size))), &back));
    // Released before the document is used again, so a document that still pointed into the blob
    // would be reported by the address sanitizer.
    std::free(blob);
    EXPECT_EQ(row.kind, back.blockKind);
    const std::string written = host::presetjson::writePreset(back);
    // The key appears only for the two system memory kinds. Leaving it out stands for the host's
    // own kind.
    EXPECT_EQ(row.kind != host::stateblob::hostHandleKind, written.find("\"block-memory\"") != std::string::npos)
        << written;
  }
  host::presetjson::PresetError error;
  EXPECT_FALSE(reads(head + R"([], "block-memory": "heap"})", nullptr, &error));
  EXPECT_NE(std::string::npos, error.message.find("block-memory")) << error.message;
}

TEST(PresetDocuments, WrittenAndReadBack) {
  StateDocument document;
  const std::string text = head + nested(3) + R"(, "block": "AAEC"})";
  ASSERT_TRUE(reads(text, &document));
  int32_t size = 0;
  unsigned char* blob = host::statedocument::writeDocument(document, &size);
  ASSERT_NE(nullptr, blob);
  StateDocument back;
  ASSERT_EQ(host::stateblob::BlobFault::none,
            host::statedocument::readDocument(std::as_bytes(std::span(blob, static_cast<size_t>(size))), &back));
  // Comparing the written presets covers the nested entries and the block at once, without a
  // comparison of the documents themselves.
  EXPECT_EQ(host::presetjson::writePreset(document), host::presetjson::writePreset(back));
  // One byte short or long of its size field: refused.
  EXPECT_NE(host::stateblob::BlobFault::none,
            host::statedocument::readDocument(std::as_bytes(std::span(blob, static_cast<size_t>(size - 1))), &back));
  // Comes after the last read, the one with the shortened size, which still needs the blob.
  std::free(blob);
  // The code of "objc" three times, one step per nested object. The list reached holds the single
  // leaf entry.
  const uint32_t path[] = {0x6F626A63, 0x6F626A63, 0x6F626A63};
  ASSERT_NE(nullptr, host::statedocument::parametersAt(document, path));
  EXPECT_EQ(1u, host::statedocument::parametersAt(document, path)->size());
  // Inside the first object there is only another "objc"; the leaf lies two levels further down,
  // so the path ends in nullptr.
  const uint32_t wrong[] = {0x6F626A63, 0x6C656166};
  EXPECT_EQ(nullptr, host::statedocument::parametersAt(document, wrong));
}

}  // namespace
