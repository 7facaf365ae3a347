// Reads the "Select Filter" template back from the built library, as the dialog manager will,
// and checks every field of the extended template and of its five controls.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/FilterHostInternal.h"
#include "support/TestSupport.h"

namespace {

// A little-endian cursor over the resource bytes; a read past the end fails and moves nothing.
class TemplateReader {
 public:
  // The reader borrows the bytes and owns only a view and an offset, so copying it is cheap. The
  // functions below use such copies as bookmarks: they read ahead on the copy and assign it back
  // on success.
  explicit TemplateReader(std::span<const unsigned char> bytes) : bytes_(bytes) {}

  std::optional<uint16_t> word() {
    if (!fits(2)) return std::nullopt;
    uint16_t value;
    // The copy goes through memcpy because a text can end on any even offset, so the cursor need
    // not sit on an address that suits a wider type.
    std::memcpy(&value, bytes_.data() + offset_, 2);
    offset_ += 2;
    return value;
  }
  std::optional<uint32_t> dword() {
    if (!fits(4)) return std::nullopt;
    uint32_t value;
    std::memcpy(&value, bytes_.data() + offset_, 4);
    offset_ += 4;
    return value;
  }
  std::optional<int16_t> shortValue() {
    auto value = word();
    if (!value) return std::nullopt;
    // Coordinates are signed 16-bit values in the template: the word 0xFFFE becomes -2 here.
    return static_cast<int16_t>(*value);
  }
  // A zero-terminated UTF-16 text; the template's texts are plain ASCII.
  std::optional<std::string> text() {
    // All units are read on a copy, so a text whose terminator is missing leaves this reader where
    // it was.
    TemplateReader copy = *this;
    std::string out;
    for (;;) {
      auto unit = copy.word();
      if (!unit) return std::nullopt;
      if (*unit == 0) break;
      // A unit outside ASCII turns into '?', which makes a later comparison with the expected text
      // fail instead of silently dropping the character.
      out.push_back(*unit < 0x80 ? static_cast<char>(*unit) : '?');
    }
    *this = copy;
    return out;
  }
  bool alignToDword() {
    // Rounds up to the next multiple of four, counted from the start of the template: 18 becomes
    // 20, while 20 stays 20. The size check comes before the assignment, so a failed alignment
    // moves nothing either.
    const size_t aligned = (offset_ + 3) & ~size_t{3};
    if (aligned > bytes_.size()) return false;
    offset_ = aligned;
    return true;
  }

 private:
  bool fits(size_t length) const { return offset_ <= bytes_.size() && length <= bytes_.size() - offset_; }
  std::span<const unsigned char> bytes_;
  size_t offset_ = 0;
};

// A menu, class or text field: nothing (0x0000), an ordinal (0xFFFF, n) or a text.
struct NameOrOrdinal {
  // False when the field is the single word 0x0000. An empty title therefore reads as not present
  // with an empty text, which is what the filter list's expected "" is compared with.
  bool present = false;
  std::optional<uint16_t> ordinal;
  std::string text;
};

// Returns nullopt only when the bytes run out; a field that is absent is a valid result with
// present left false. The reader advances only on success.
std::optional<NameOrOrdinal> readNameOrOrdinal(TemplateReader& reader) {
  NameOrOrdinal field;
  TemplateReader lookahead = reader;
  auto first = lookahead.word();
  if (!first) return std::nullopt;
  if (*first == 0x0000) {
    reader = lookahead;
    return field;
  }
  field.present = true;
  // The marker and the ordinal take two words: 0xFFFF, 0x0085 gives ordinal 0x0085 and moves the
  // reader four bytes.
  if (*first == 0xFFFF) {
    auto ordinal = lookahead.word();
    if (!ordinal) return std::nullopt;
    field.ordinal = *ordinal;
    reader = lookahead;
    return field;
  }
  // The word already looked at is the text's first character, so the text is read from the
  // untouched reader and not from lookahead.
  auto text = reader.text();
  if (!text) return std::nullopt;
  field.text = *text;
  return field;
}

struct ControlTemplate {
  uint32_t helpId, exStyle, style;
  int16_t x, y, cx, cy;
  uint32_t id;
  NameOrOrdinal windowClass, title;
  uint16_t extraCount;
};

struct DialogTemplate {
  uint16_t version, signature;
  uint32_t helpId, exStyle, style;
  uint16_t itemCount;
  int16_t x, y, cx, cy;
  NameOrOrdinal menu, windowClass;
  std::string caption;
  uint16_t pointSize, weight;
  uint8_t italic, charset;
  std::string typeface;
  std::vector<ControlTemplate> controls;
};

std::optional<DialogTemplate> parseExtendedTemplate(std::span<const unsigned char> bytes) {
  TemplateReader reader(bytes);
  DialogTemplate dialog{};
  auto version = reader.word(), signature = reader.word();
  auto helpId = reader.dword(), exStyle = reader.dword(), style = reader.dword();
  auto itemCount = reader.word();
  auto x = reader.shortValue(), y = reader.shortValue();
  auto cx = reader.shortValue(), cy = reader.shortValue();
  if (!version || !signature || !helpId || !exStyle || !style || !itemCount || !x || !y || !cx || !cy)
    return std::nullopt;
  auto menu = readNameOrOrdinal(reader);
  auto windowClass = readNameOrOrdinal(reader);
  auto caption = reader.text();
  if (!menu || !windowClass || !caption) return std::nullopt;
  dialog = {*version, *signature,   *helpId,  *exStyle, *style, *itemCount, *x, *y, *cx, *cy,
            *menu,    *windowClass, *caption, 0,        0,      0,          0,  {}, {}};
  if (dialog.style & DS_SETFONT) {
    auto pointSize = reader.word(), weight = reader.word(), italicCharset = reader.word();
    auto typeface = reader.text();
    if (!pointSize || !weight || !italicCharset || !typeface) return std::nullopt;
    dialog.pointSize = *pointSize;
    dialog.weight = *weight;
    dialog.italic = static_cast<uint8_t>(*italicCharset & 0xFF);
    dialog.charset = static_cast<uint8_t>(*italicCharset >> 8);
    dialog.typeface = *typeface;
  }
  for (uint16_t i = 0; i < dialog.itemCount; ++i) {
    if (!reader.alignToDword()) return std::nullopt;
    auto itemHelp = reader.dword(), itemExStyle = reader.dword(), itemStyle = reader.dword();
    auto ix = reader.shortValue(), iy = reader.shortValue();
    auto icx = reader.shortValue(), icy = reader.shortValue();
    auto id = reader.dword();
    if (!itemHelp || !itemExStyle || !itemStyle || !ix || !iy || !icx || !icy || !id) return std::nullopt;
    auto itemClass = readNameOrOrdinal(reader);
    auto title = readNameOrOrdinal(reader);
    auto extraCount = reader.word();
    if (!itemClass || !title || !extraCount) return std::nullopt;
    if (*extraCount != 0) return std::nullopt;  // this dialog's controls carry no creation data
    dialog.controls.push_back(
        {*itemHelp, *itemExStyle, *itemStyle, *ix, *iy, *icx, *icy, *id, *itemClass, *title, *extraCount});
  }
  return dialog;
}

// The platform's predefined control classes, by ordinal and by name.
struct ControlClass {
  uint16_t ordinal;
  const char* name;
};
constexpr ControlClass buttonClass{0x0080, "Button"};
constexpr ControlClass staticClass{0x0082, "Static"};
constexpr ControlClass comboBoxClass{0x0085, "ComboBox"};

struct ExpectedControl {
  const char* what;
  uint32_t id;
  ControlClass windowClass;
  const char* text;
  int16_t x, y, cx, cy;
  uint32_t style;
};

// The five controls in template order, which is also the tab order.
const ExpectedControl expectedControls[] = {
    {"filter list", 1000, comboBoxClass, "", 9, 15, 167, 79, 0x50210003},
    {"OK button", 1, buttonClass, "OK", 71, 69, 50, 14, 0x50010001},
    {"Cancel button", 2, buttonClass, "Cancel", 126, 68, 50, 14, 0x50010000},
    {"hint text", 0xFFFFFFFF, staticClass, "Select filter to apply", 107, 31, 62, 8, 0x50020000},
    {"list label", 0xFFFFFFFF, staticClass, "Available Filters", 10, 3, 50, 8, 0x50020000},
};

// The span points into the module's own resource data: nothing is copied or freed, and it is valid
// only while the module stays loaded. An empty span stands for every failure on the way.
std::span<const unsigned char> loadTemplateBytes(HMODULE module, WORD language) {
  HRSRC found = FindResourceExA(module, RT_DIALOG, MAKEINTRESOURCEA(101), language);
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(module, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) return {};
  return {static_cast<const unsigned char*>(bytes), SizeofResource(module, found)};
}

class DialogTemplate101 : public ::testing::Test {
 protected:
  void SetUp() override {
    // The module that the dialog is loaded from: the one every new host object names.
    auto host = testsupport::newHost();
    module_ = static_cast<FilterHostInternal*>(host.get())->moduleHandle;
    ASSERT_NE(module_, nullptr);
    auto bytes = loadTemplateBytes(module_, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    ASSERT_FALSE(bytes.empty()) << "no dialog 101 in language 1033";
    auto parsed = parseExtendedTemplate(bytes);
    ASSERT_TRUE(parsed.has_value()) << "the template does not parse within its " << bytes.size() << " bytes";
    dialog_ = *parsed;
  }
  HMODULE module_ = nullptr;
  DialogTemplate dialog_{};
};

TEST_F(DialogTemplate101, IsAnExtendedTemplateWithTheDialogsFrame) {
  EXPECT_EQ(dialog_.version, 1);
  EXPECT_EQ(dialog_.signature, 0xFFFF);
  EXPECT_EQ(dialog_.helpId, 0u);
  EXPECT_EQ(dialog_.exStyle, 0u);
  // A centred popup with caption and sizing frame; no system menu, so no close box.
  EXPECT_EQ(dialog_.style, 0x80C40840u) << std::hex << dialog_.style;
  EXPECT_EQ(dialog_.x, 0);
  EXPECT_EQ(dialog_.y, 0);
  EXPECT_EQ(dialog_.cx, 186);
  EXPECT_EQ(dialog_.cy, 89);
  EXPECT_FALSE(dialog_.menu.present);
  EXPECT_FALSE(dialog_.windowClass.present) << "the platform's dialog class";
  EXPECT_EQ(dialog_.caption, "Select Filter");
}

TEST_F(DialogTemplate101, AsksForEightPointMsSansSerif) {
  EXPECT_EQ(dialog_.pointSize, 8);
  EXPECT_EQ(dialog_.weight, 0);
  EXPECT_EQ(dialog_.italic, 0);
  EXPECT_EQ(dialog_.charset, 0);
  EXPECT_EQ(dialog_.typeface, "MS Sans Serif");
}

TEST_F(DialogTemplate101, HoldsTheFiveControlsInTabOrder) {
  ASSERT_EQ(dialog_.itemCount, std::size(expectedControls));
  ASSERT_EQ(dialog_.controls.size(), std::size(expectedControls));
  for (size_t i = 0; i < std::size(expectedControls); ++i) {
    const ExpectedControl& want = expectedControls[i];
    const ControlTemplate& got = dialog_.controls[i];
    SCOPED_TRACE(std::string("control ") + std::to_string(i + 1) + ", the " + want.what);
    EXPECT_EQ(got.id, want.id);
    ASSERT_TRUE(got.windowClass.present);
    if (got.windowClass.ordinal) {
      EXPECT_EQ(*got.windowClass.ordinal, want.windowClass.ordinal);
    } else {
      EXPECT_EQ(_stricmp(got.windowClass.text.c_str(), want.windowClass.name), 0) << got.windowClass.text;
    }
    EXPECT_FALSE(got.title.ordinal.has_value()) << "a text, not a resource ordinal";
    EXPECT_EQ(got.title.text, want.text);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.cx, want.cx);
    EXPECT_EQ(got.cy, want.cy);
    EXPECT_EQ(got.style, want.style) << std::hex << got.style;
    EXPECT_EQ(got.exStyle, 0u);
    EXPECT_EQ(got.helpId, 0u);
  }
}

}  // namespace
