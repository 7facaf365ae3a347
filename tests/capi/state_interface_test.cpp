// The state interface of the C API: states made, edited key by key (nested ones too), written
// and opened again; presets to and from them; the limits of the blob and descriptor readers
// refused as they refuse them; and a filter's own saved state edited and played back.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "filterhost/filterhost_c.h"
#include "support/TestHost.h"
#include "support/TestSupport.h"

namespace {

// Builds filter states through the C interface and checks that edits, blobs and presets agree with
// each other. Most tests set values by key, write the state to a blob and open that blob as a
// second state, so what is read back has passed through the stored form. Keys and classes are
// four-character codes packed with the first character in the top byte, so "kInt" becomes
// 0x6B496E74. A nested object is reached by a path of keys from the top down, given as an array
// and its length; a null path of length 0 means the top level.
unsigned int code(const char (&text)[5]) {
  return unsigned(uint8_t(text[0])) << 24 | unsigned(uint8_t(text[1])) << 16 | unsigned(uint8_t(text[2])) << 8 |
         unsigned(uint8_t(text[3]));
}

// Owns one handle and closes it at the end of the scope, also when an ASSERT leaves the test
// early. Copying is deleted because two owners would close the same handle twice.
struct State {
  filterhost_state* handle;
  explicit State(filterhost_state* state) : handle(state) {}
  ~State() { filterhost_state_close(handle); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
};

// Copies the library's buffer into a vector and hands the buffer back through
// filterhost_free_state, so callers have nothing to release. It uses EXPECT because ASSERT returns
// without a value and so cannot stand in a function that returns one. Should the write fail and
// leave blob and size as set here, the result is an empty vector.
std::vector<unsigned char> blobOf(const State& state) {
  unsigned char* blob = nullptr;
  int size = 0;
  EXPECT_EQ(FILTERHOST_OK, filterhost_state_write(state.handle, &blob, &size));
  std::vector<unsigned char> bytes(blob, blob + size);
  filterhost_free_state(blob);
  return bytes;
}

// The null check matters because a std::string must not be built from a null pointer; a failed
// call then gives an empty text beside the reported failure.
std::string presetOf(const State& state) {
  char* json = nullptr;
  EXPECT_EQ(FILTERHOST_OK, filterhost_state_to_preset(state.handle, &json));
  std::string text = json != nullptr ? json : "";
  filterhost_state_free_text(json);
  return text;
}

// The value borrows the caller's characters and does not copy them, so the text must outlive every
// use of the value. The length leaves out the terminator: "a" gives 1.
filterhost_value textValue(const char* text) {
  filterhost_value value{};
  value.type = FILTERHOST_VALUE_TEXT;
  value.bytes = reinterpret_cast<const unsigned char*>(text);
  value.length = static_cast<int>(std::strlen(text));
  return value;
}

// Built from pointer and length, so it does not rely on a terminator after the bytes. The result
// is a copy and stays usable after the state changes or closes.
std::string textOf(const filterhost_value& value) {
  return std::string(reinterpret_cast<const char*>(value.bytes), static_cast<size_t>(value.length));
}

// Every type set at the top and in nested objects, read back in order, through a blob and
// through a preset.
TEST(StateInterface, TypedValuesNestedAndBack) {
  State state(filterhost_state_create("Café", "C:\\filters\\x.8bf"));
  ASSERT_NE(nullptr, state.handle);
  // A state that was just created has no parameters; the same question is asked again after the
  // sets below and must then say yes.
  EXPECT_FALSE(filterhost_state_has_parameters(state.handle));
  filterhost_value value{};
  value.type = FILTERHOST_VALUE_INTEGER;
  value.integer = -7;
  ASSERT_EQ(FILTERHOST_OK, filterhost_state_set(state.handle, nullptr, 0, code("kInt"), &value));
  // Resets every field before the next type, so that the integer does not travel along in the unit
  // float.
  value = filterhost_value{};
  value.type = FILTERHOST_VALUE_UNIT_FLOAT;
  value.unit = code("#Pxl");
  value.number = 2.5;
  ASSERT_EQ(FILTERHOST_OK, filterhost_state_set(state.handle, nullptr, 0, code("kUnt"), &value));
  value = filterhost_value{};
  value.type = FILTERHOST_VALUE_ENUMERATED;
  value.code = code("Ornt");
  value.enum_value = code("Hrzn");
  ASSERT_EQ(FILTERHOST_OK, filterhost_state_set(state.handle, nullptr, 0, code("kEnm"), &value));
  value = filterhost_value{};
  value.type = FILTERHOST_VALUE_OBJECT;
  value.code = code("nest");
  ASSERT_EQ(FILTERHOST_OK, filterhost_state_set(state.handle, nullptr, 0, code("kObj"), &value));
  // The path names the parent, not the new key: iObj goes inside kObj, which had to be set first.
  const unsigned int outer[] = {code("kObj")};
  value.type = FILTERHOST_VALUE_SCOPED_OBJECT;
  value.code = code("deep");
  ASSERT_EQ(FILTERHOST_OK, filterhost_state_set(state.handle, outer, 1, code("iObj"), &value));
  // Two steps down: kObj, then iObj within it. dTxt therefore ends up in the innermost object.
  const unsigned int inner[] = {code("kObj"), code("iObj")};
  const filterhost_value text = textValue("inner text");
  ASSERT_EQ(FILTERHOST_OK, filterhost_state_set(state.handle, inner, 2, code("dTxt"), &text));
  EXPECT_TRUE(filterhost_state_has_parameters(state.handle));

  const std::vector<unsigned char> blob = blobOf(state);
  char why[100] = "";
  // The reason buffer is passed with its size and printed if the open fails, so a refusal explains
  // itself in the test log.
  State opened(filterhost_state_open(blob.data(), static_cast<int>(blob.size()), why, sizeof why));
  ASSERT_NE(nullptr, opened.handle) << why;
  EXPECT_STREQ("Café", filterhost_state_filter_name(opened.handle));
  EXPECT_STREQ("C:\\filters\\x.8bf", filterhost_state_module_path(opened.handle));
  // Counts the top level alone: iObj and dTxt lie deeper and are not among the 4.
  ASSERT_EQ(4, filterhost_state_key_count(opened.handle, nullptr, 0));
  // The order in which the keys were set above, which the blob has to preserve.
  const unsigned int order[] = {code("kInt"), code("kUnt"), code("kEnm"), code("kObj")};
  for (int i = 0; i < 4; ++i) {
    unsigned int key = 0;
    ASSERT_EQ(FILTERHOST_OK, filterhost_state_key_at(opened.handle, nullptr, 0, i, &key, &value));
    EXPECT_EQ(order[i], key) << i;
  }
  ASSERT_EQ(FILTERHOST_OK, filterhost_state_get(opened.handle, nullptr, 0, code("kUnt"), &value));
  EXPECT_EQ(FILTERHOST_VALUE_UNIT_FLOAT, value.type);
  EXPECT_EQ(code("#Pxl"), value.unit);
  EXPECT_EQ(2.5, value.number);
  ASSERT_EQ(FILTERHOST_OK, filterhost_state_get(opened.handle, nullptr, 0, code("kEnm"), &value));
  EXPECT_EQ(code("Ornt"), value.code);
  EXPECT_EQ(code("Hrzn"), value.enum_value);
  ASSERT_EQ(FILTERHOST_OK, filterhost_state_get(opened.handle, inner, 2, code("dTxt"), &value));
  EXPECT_EQ("inner text", textOf(value));
  EXPECT_EQ(1, filterhost_state_key_count(opened.handle, outer, 1));
  EXPECT_EQ(-1, filterhost_state_key_count(opened.handle, order, 1));  // kInt is no object
  EXPECT_EQ(FILTERHOST_NOT_FOUND, filterhost_state_get(opened.handle, nullptr, 0, code("none"), &value));
  // Valid positions are 0 to 3, so 4 is the first one past the end.
  EXPECT_EQ(FILTERHOST_NOT_FOUND, filterhost_state_key_at(opened.handle, nullptr, 0, 4, nullptr, &value));

  const std::string preset = presetOf(opened);
  State fromPreset(filterhost_state_from_preset(preset.data(), static_cast<int>(preset.size()), why, sizeof why));
  ASSERT_NE(nullptr, fromPreset.handle) << why;
  // Comparing whole blobs covers names, types, order and nesting in one step: whatever the preset
  // lost or changed would show as different bytes.
  EXPECT_EQ(blob, blobOf(fromPreset));
}

// Setting a key that exists changes its first entry in place; an object set again keeps its
// keys, another type drops them; remove takes the first entry.
TEST(StateInterface, SetReplacesInPlaceAndRemoveTakesTheFirst) {
  State state(filterhost_state_create("F", "f.8bf"));
  filterhost_value object{};
  object.type = FILTERHOST_VALUE_OBJECT;
  object.code = code("nest");
  const filterhost_value text = textValue("a");
  const unsigned int path[] = {code("kObj")};
  ASSERT_EQ(FILTERHOST_OK, filterhost_state_set(state.handle, nullptr, 0, code("kTxt"), &text));
  ASSERT_EQ(FILTERHOST_OK, filterhost_state_set(state.handle, nullptr, 0, code("kObj"), &object));
  ASSERT_EQ(FILTERHOST_OK, filterhost_state_set(state.handle, path, 1, code("iTxt"), &text));
  // Same type, different class code. The object must take the new code while iTxt, set inside it
  // before, stays.
  object.code = code("othr");
  ASSERT_EQ(FILTERHOST_OK, filterhost_state_set(state.handle, nullptr, 0, code("kObj"), &object));
  EXPECT_EQ(1, filterhost_state_key_count(state.handle, path, 1));
  filterhost_value value{};
  ASSERT_EQ(FILTERHOST_OK, filterhost_state_get(state.handle, nullptr, 0, code("kObj"), &value));
  EXPECT_EQ(code("othr"), value.code);
  const filterhost_value changed = textValue("b");
  ASSERT_EQ(FILTERHOST_OK, filterhost_state_set(state.handle, nullptr, 0, code("kTxt"), &changed));
  unsigned int key = 0;
  // Position 0 still holds kTxt with its new text, so the set replaced the entry where it stood
  // and did not append one behind kObj.
  ASSERT_EQ(FILTERHOST_OK, filterhost_state_key_at(state.handle, nullptr, 0, 0, &key, &value));
  EXPECT_EQ(code("kTxt"), key);
  EXPECT_EQ("b", textOf(value));
  // kObj becomes a text here, so its keys are gone and the path no longer leads to an object,
  // which the count reports as -1 rather than 0.
  ASSERT_EQ(FILTERHOST_OK, filterhost_state_set(state.handle, nullptr, 0, code("kObj"), &changed));
  EXPECT_EQ(-1, filterhost_state_key_count(state.handle, path, 1));
  EXPECT_EQ(FILTERHOST_OK, filterhost_state_remove(state.handle, nullptr, 0, code("kTxt")));
  EXPECT_EQ(FILTERHOST_NOT_FOUND, filterhost_state_remove(state.handle, nullptr, 0, code("kTxt")));
  // What remains is kObj, now a text.
  EXPECT_EQ(1, filterhost_state_key_count(state.handle, nullptr, 0));
}

// Each limit is tried at its edge where it has one: the largest accepted size next to the first
// refused one. The accepted sets stay in the state and count towards the key limit further down.
TEST(StateInterface, RefusesWhatTheReadersRefuse) {
  State state(filterhost_state_create("F", "f.8bf"));
  filterhost_value value{};
  value.type = FILTERHOST_VALUE_BOOLEAN;
  // A boolean travels in the integer field, where 2 is neither false nor true.
  value.integer = 2;
  EXPECT_EQ(FILTERHOST_REFUSED_ARGUMENT, filterhost_state_set(state.handle, nullptr, 0, code("kBoo"), &value));
  const std::string longString(256, 's');
  value = filterhost_value{};
  value.type = FILTERHOST_VALUE_STRING;
  value.bytes = reinterpret_cast<const unsigned char*>(longString.data());
  value.length = 256;
  EXPECT_EQ(FILTERHOST_REFUSED_ARGUMENT, filterhost_state_set(state.handle, nullptr, 0, code("kStr"), &value));
  // The same bytes, one fewer: 255 is the longest string accepted. This set succeeds and leaves
  // kStr as the state's first key.
  value.length = 255;
  EXPECT_EQ(FILTERHOST_OK, filterhost_state_set(state.handle, nullptr, 0, code("kStr"), &value));
  value.type = FILTERHOST_VALUE_REFERENCE;
  EXPECT_EQ(FILTERHOST_REFUSED_ARGUMENT, filterhost_state_set(state.handle, nullptr, 0, code("kRef"), &value));
  value = filterhost_value{};
  value.type = 15;
  EXPECT_EQ(FILTERHOST_REFUSED_ARGUMENT, filterhost_state_set(state.handle, nullptr, 0, code("kBad"), &value));
  // Objects nest at most 8 below the top.
  value.type = FILTERHOST_VALUE_OBJECT;
  std::vector<unsigned int> path;
  // Each round puts an object into the one made in the round before, then adds its key to the
  // path. Depths 0 to 7 give eight nested objects and a path of eight keys.
  for (int depth = 0; depth < 8; ++depth) {
    ASSERT_EQ(FILTERHOST_OK, filterhost_state_set(state.handle, path.data(), depth, code("objc"), &value)) << depth;
    path.push_back(code("objc"));
  }
  // With all eight keys as parent path, this object would be the ninth level.
  EXPECT_EQ(FILTERHOST_REFUSED_ARGUMENT, filterhost_state_set(state.handle, path.data(), 8, code("objc"), &value));
  EXPECT_EQ(FILTERHOST_NOT_FOUND, filterhost_state_set(state.handle, path.data(), 9, code("objc"), &value));
  // 4096 keys in one object.
  value.type = FILTERHOST_VALUE_INTEGER;
  // kStr and the outermost objc already occupy two places, so 4094 more make 4096. The codes run
  // from 0x10000 to 0x10FFD and meet neither of those two, so each set adds a key instead of
  // replacing one.
  for (unsigned int key = 0; key < 4094; ++key)
    ASSERT_EQ(FILTERHOST_OK, filterhost_state_set(state.handle, nullptr, 0, 0x10000 + key, &value));
  EXPECT_EQ(4096, filterhost_state_key_count(state.handle, nullptr, 0));
  // A new key would be number 4097.
  EXPECT_EQ(FILTERHOST_REFUSED_ARGUMENT, filterhost_state_set(state.handle, nullptr, 0, code("last"), &value));
  EXPECT_EQ(nullptr, filterhost_state_create("", "f.8bf"));
  // Filter names share the limits tried here: an empty one and one of 256 characters are both
  // refused with a null handle.
  EXPECT_EQ(nullptr, filterhost_state_create(std::string(256, 'n').c_str(), "f.8bf"));
  // A null block with a length of 4 has no bytes to take, so it counts as a bad argument.
  EXPECT_EQ(FILTERHOST_REFUSED_ARGUMENT, filterhost_state_set_block(state.handle, nullptr, 4));
}

TEST(StateInterface, OpenRefusesDamagedBlobsWithTheirReason) {
  State state(filterhost_state_create("F", "f.8bf"));
  const filterhost_value text = textValue("t");
  ASSERT_EQ(FILTERHOST_OK, filterhost_state_set(state.handle, nullptr, 0, code("kTxt"), &text));
  const std::vector<unsigned char> blob = blobOf(state);
  char why[100] = "";
  EXPECT_EQ(nullptr, filterhost_state_open(nullptr, 0, why, sizeof why));
  EXPECT_STREQ("it is shorter than its size field", why);
  // One byte is withheld while the size field still states the full length.
  EXPECT_EQ(nullptr, filterhost_state_open(blob.data(), static_cast<int>(blob.size()) - 1, why, sizeof why));
  EXPECT_STREQ("its size field does not match its length", why);
  std::vector<unsigned char> damaged = blob;
  // The offset depends on this exact state: a longer text would move the kind byte further from
  // the end.
  damaged[damaged.size() - 6] = 99;  // the text's kind byte: no such kind
  EXPECT_EQ(nullptr, filterhost_state_open(damaged.data(), static_cast<int>(damaged.size()), why, sizeof why));
  EXPECT_STREQ("its scripting parameters are damaged", why);
  // Room for seven characters and the terminator, which is just what "its scr" fills.
  char tiny[8];
  EXPECT_EQ(nullptr, filterhost_state_open(damaged.data(), static_cast<int>(damaged.size()), tiny, sizeof tiny));
  EXPECT_STREQ("its scr", tiny);  // cut to the buffer
  const char bad[] = "{\"filterhost-preset\": 1,\n \"filter\": 3}";
  // The length leaves out the literal's terminator. The message gives line and column: on the
  // second line the 3 follows a space, "filter" in its quotes, a colon and another space, which
  // puts it in column 12.
  EXPECT_EQ(nullptr, filterhost_state_from_preset(bad, sizeof bad - 1, why, sizeof why));
  EXPECT_STREQ("2:12: \"filter\" must be an object, not a number", why);
}

TEST(StateInterface, CodesAsText) {
  // The longest form is "0x" with eight hex digits, ten characters and a terminator.
  char text[11];
  filterhost_code_to_text(code("xprR"), text);
  EXPECT_STREQ("xprR", text);
  // The first byte, 0x8A, lies outside ASCII, so this code comes out in hex instead of as four
  // characters.
  filterhost_code_to_text(0x8A3C01F2, text);
  EXPECT_STREQ("0x8A3C01F2", text);
  unsigned int parsed = 0;
  EXPECT_TRUE(filterhost_code_from_text("0x8A3C01F2", &parsed));
  EXPECT_EQ(0x8A3C01F2u, parsed);
  // Three characters are neither a four-character code nor the hex form.
  EXPECT_FALSE(filterhost_code_from_text("xpr", &parsed));
}

// An application edits a filter's saved state through the interface: the filter, which keeps
// its settings only in scripting parameters, plays the new value back and saves it again.
TEST(StateInterface, AFiltersOwnStateEditedAndPlayedBack) {
  testsupport::Host host;
  testsupport::loadCatalog(host.handle, testsupport::fixtureFolder("state"));
  testsupport::Image image;
  // The filter has to run once, since its settings reach the saved state through that run.
  ASSERT_TRUE(host.selectAndRun("Descriptor Keeper", image));
  unsigned char* saved = nullptr;
  int size = 0;
  filterhost_get_state(host.handle, &saved, &size);
  ASSERT_NE(nullptr, saved);
  State state(filterhost_state_open(saved, size, nullptr, 0));
  // Released before the handle is checked, so a failed open does not leak it. The state is read
  // and edited after this, so it cannot depend on the caller's buffer.
  filterhost_free_state(saved);
  ASSERT_NE(nullptr, state.handle);
  filterhost_value value{};
  // Makes sure the filter itself wrote kTxt; the set below then replaces a value the filter knows
  // instead of adding a key.
  ASSERT_EQ(FILTERHOST_OK, filterhost_state_get(state.handle, nullptr, 0, code("kTxt"), &value));
  const filterhost_value edited = textValue("edited by the application");
  ASSERT_EQ(FILTERHOST_OK, filterhost_state_set(state.handle, nullptr, 0, code("kTxt"), &edited));
  const std::vector<unsigned char> blob = blobOf(state);

  // A second host has no memory of the first run, so the edited text can reach the filter through
  // the blob alone.
  testsupport::Host second;
  testsupport::loadCatalog(second.handle, testsupport::fixtureFolder("state"));
  ASSERT_EQ(FILTERHOST_SET_STATE_RESTORED,
            filterhost_set_state_sized(second.handle, blob.data(), static_cast<int>(blob.size())));
  ASSERT_TRUE(second.reapply(image));
  // Asks for the state after the reapply, so the text checked below is what the filter saved after
  // its second run.
  filterhost_get_state(second.handle, &saved, &size);
  ASSERT_NE(nullptr, saved);
  State again(filterhost_state_open(saved, size, nullptr, 0));
  filterhost_free_state(saved);
  ASSERT_NE(nullptr, again.handle);
  ASSERT_EQ(FILTERHOST_OK, filterhost_state_get(again.handle, nullptr, 0, code("kTxt"), &value));
  EXPECT_EQ("edited by the application", textOf(value));
}

}  // namespace
