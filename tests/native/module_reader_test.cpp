// What a module file offers, read as data: the filters of its property lists or its legacy
// resources, or the reason it offers none, for 64-bit and 32-bit hosts alike.
#include <gtest/gtest.h>

#include <cstring>

#include "PeBuilder.h"
#include "catalog/portable/ModuleReader.h"

namespace {

using catalog::FoundFilter;
using catalog::ModuleReport;
using petest::bytesOf;
using petest::ModuleSpec;
using petest::ResourceSpec;

// A property list in its resource format: a header, then properties padded to 4 bytes.
class ListBytes {
 public:
  // Version 0 is the one the host accepts; tests pass 1 or 2 to have the list refused. The methods
  // that add a property return the builder, so calls can be chained.
  explicit ListBytes(int32_t version = 0) : version_(version) {}
  // Writes one length byte and then the characters, so a value may have at most 255. "Blur" takes
  // 5 bytes, which raw pads to 8.
  ListBytes& text(const char* key, const std::string& value) {
    std::string data(1, static_cast<char>(value.size()));
    return raw(key, data + value);
  }
  // Entry point names end in a zero byte and have no length byte in front.
  ListBytes& terminated(const char* key, const std::string& value) { return raw(key, value + '\0'); }
  // The four characters are stored last to first, as a four-character code looks when kept as a
  // little-endian number: "8BFM" becomes the bytes M, F, B, 8.
  ListBytes& code(const char* key, const char* value) {
    std::string data(4, '\0');
    for (int i = 0; i < 4; ++i) data[i] = value[3 - i];
    return raw(key, data);
  }
  // The minor number comes first, so version 5.0 is stored as the bytes 0, 0, 5, 0 on a
  // little-endian machine.
  ListBytes& vers(int16_t major, int16_t minor) {
    std::string data(4, '\0');
    std::memcpy(&data[0], &minor, 2);
    std::memcpy(&data[2], &major, 2);
    return raw("vers", data);
  }
  // Appends one property: signature and key, both with their characters reversed, a number that is
  // 0 here, the length, and the data. The other adding methods end here, so the count and the
  // padding are kept in one place.
  ListBytes& raw(const char* key, const std::string& data) {
    properties_ += std::string("MIB8") + std::string{key[3], key[2], key[1], key[0]};
    // The length is that of the data without padding; a reader has to round it up to find the next
    // property.
    const int32_t number = 0, length = static_cast<int32_t>(data.size());
    properties_.append(reinterpret_cast<const char*>(&number), 4);
    properties_.append(reinterpret_cast<const char*>(&length), 4);
    // The outer remainder keeps data that already fills whole groups of 4 from getting 4 more
    // bytes: 11 bytes get 1, 8 bytes get none.
    properties_ += data + std::string((4 - data.size() % 4) % 4, '\0');
    ++count_;
    return *this;
  }
  // Puts the 10-byte header in front: two bytes holding 1 and 0, then version and property count
  // in 4 bytes each. The count is known only now, after the properties were added. The builder is
  // unchanged and can be used again.
  std::vector<std::byte> bytes() const {
    std::string out(2, '\0');
    out[0] = 1;
    out.append(reinterpret_cast<const char*>(&version_), 4);
    out.append(reinterpret_cast<const char*>(&count_), 4);
    return bytesOf(out + properties_);
  }

 private:
  int32_t version_;
  int32_t count_ = 0;
  std::string properties_;
};

// Two zero bytes, the name, twelve zero bytes and a four-character code. Four spaces are what the
// reader accepts as the code; another value yields a description it refuses.
std::vector<std::byte> legacyDescription(const std::string& name, const char* code = "    ") {
  return bytesOf(std::string(2, '\0') + name + std::string(12, '\0') + code);
}

// Builds the module in memory and reads it back, so no file is needed. The host is x64 unless a
// test names another.
ModuleReport readBuilt(const ModuleSpec& spec, catalog::pe::Machine host = catalog::pe::Machine::x64) {
  const std::vector<std::byte> bytes = petest::buildModule(spec).bytes;
  return catalog::readModuleFile(bytes, host);
}

// Exports PluginMain unless told otherwise, the name goodList gives as its 64-bit entry point.
ModuleSpec withLists(std::vector<ResourceSpec> resources, std::vector<std::string> exports = {"PluginMain"}) {
  ModuleSpec spec;
  spec.exports = std::move(exports);
  spec.resources = std::move(resources);
  return spec;
}

// Held by value on purpose: the chain returns a reference to a temporary, so binding a reference
// to it would leave it dangling.
const ListBytes goodList =
    ListBytes().code("kind", "8BFM").text("name", "Blur").text("catg", "Soft").terminated("8664", "PluginMain");

// A row expects either filters or a refusal text, and the other stays empty.
struct Case {
  const char* what;
  ModuleSpec spec;
  std::vector<FoundFilter> filters;
  std::string refusal;
};
// googletest finds this function through the namespace of Case and prints the description in place
// of the raw bytes of the object.
void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class ModuleReasons : public testing::TestWithParam<Case> {};

TEST_P(ModuleReasons, ListOrSayWhyNot) {
  const ModuleReport report = readBuilt(GetParam().spec);
  // Both results are compared, so a module that lists a filter and also leaves a reason behind
  // fails.
  EXPECT_EQ(report.filters, GetParam().filters);
  EXPECT_EQ(report.refusal, GetParam().refusal);
}

std::vector<Case> reasonCases() {
  ModuleSpec x86 = withLists({{"PIPL", 16000, 0, goodList.bytes()}});
  // The optional header format and the machine number are set separately, and a consistent 32-bit
  // module needs both.
  x86.is64Bit = false;
  x86.machine = 0x014C;
  ModuleSpec arm = withLists({{"PIPL", 16000, 0, goodList.bytes()}});
  // Stays in the 64-bit format, so the refusal has to come from the machine number and not from
  // the word size.
  arm.machine = 0xAA64;
  // Reasons of several lists are joined with a semicolon, but one usable list drops them, and so
  // do legacy filters found after refused lists. A list without a '8664' property falls back to
  // the name ENTRYPOINT. Legacy filters pair a PIMI with a _8BFM resource of the same name, and
  // the name supplies the export's ending: "2" calls ENTRYPOINT2. A numeric identifier 1 is not
  // the name "1" and isn't considered.
  return {
      {"listed", withLists({{"PIPL", 16000, 0, goodList.bytes()}}), {{"Blur", "PluginMain", "Soft"}}, ""},
      {"32-bit", x86, {}, "32-bit"},
      {"another processor", arm, {}, "built for another processor (machine 0xAA64)"},
      {"no resources", withLists({}), {}, "no property list"},
      {"other resources only", withLists({{"ICON", 1, 0, bytesOf("x")}}), {}, "no property list"},
      {"list version",
       withLists({{"PIPL", 16000, 0, ListBytes(1).bytes()}}),
       {},
       "property list 16000 refused: list version 1 (this host reads version 0)"},
      {"kind",
       withLists({{"PIPL", 16000, 0, ListBytes().code("kind", "8BIF").bytes()}}),
       {},
       "property list 16000 refused: kind '8BIF' is not a filter ('8BFM')"},
      {"vers",
       withLists({{"PIPL", "ALPHA", 0, ListBytes().vers(5, 0).bytes()}}),
       {},
       "property list \"ALPHA\" refused: interface version 5.0 (this host takes up to 4.x)"},
      {"host",
       withLists({{"PIPL", 16000, 0, ListBytes().code("host", "POOM").bytes()}}),
       {},
       "property list 16000 refused: written for one particular host ('host' 'POOM')"},
      {"cut short",
       withLists({{"PIPL", 16000, 0, bytesOf(std::string("\1\0\0\0\0\0\3\0\0\0", 10))}}),
       {},
       "property list 16000 refused: property 1 of 3 runs past the end of the list"},
      {"entry point not exported",
       withLists({{"PIPL", 16000, 0, ListBytes().terminated("8664", "Missing").bytes()}}),
       {},
       "property list 16000: entry point 'Missing' is not exported"},
      {"every reason of several lists",
       withLists({{"PIPL", 16000, 0, ListBytes(2).bytes()}, {"PIPL", 16001, 0, ListBytes().bytes()}}),
       {},
       "property list 16000 refused: list version 2 (this host reads version 0); "
       "property list 16001: entry point 'ENTRYPOINT' is not exported"},
      {"one good list of two",
       withLists({{"PIPL", 16000, 0, ListBytes(2).bytes()}, {"PIPL", 16001, 0, goodList.bytes()}}),
       {{"Blur", "PluginMain", "Soft"}},
       ""},
      {"legacy filters",
       withLists({{"PIMI", "1", 0, legacyDescription("Old One")},
                  {"_8BFM", "1", 0, bytesOf("")},
                  {"PIMI", "2", 0, legacyDescription("Old Two")},
                  {"_8BFM", "2", 0, bytesOf("")}},
                 {"ENTRYPOINT1", "ENTRYPOINT2"}),
       {{"Old One", "ENTRYPOINT1", ""}, {"Old Two", "ENTRYPOINT2", ""}},
       ""},
      {"legacy refusals",
       withLists({{"PIMI", "1", 0, legacyDescription("No Mark")},
                  {"PIMI", "2", 0, legacyDescription("Code", "abcd")},
                  {"_8BFM", "2", 0, bytesOf("")},
                  {"PIMI", "3", 0, legacyDescription("No Export")},
                  {"_8BFM", "3", 0, bytesOf("")}},
                 {"ENTRYPOINT1"}),
       {},
       "legacy filter 1: no _8BFM resource marks it as a filter; legacy filter 2: not a filter description (no "
       "name, or no four-space code after it); legacy filter 3: entry point 'ENTRYPOINT3' is not exported"},
      {"legacy after refused lists",
       withLists({{"PIPL", 16000, 0, ListBytes().code("host", "POOM").bytes()},
                  {"PIMI", "1", 0, legacyDescription("Old")},
                  {"_8BFM", "1", 0, bytesOf("")}},
                 {"ENTRYPOINT1"}),
       {{"Old", "ENTRYPOINT1", ""}},
       ""},
      {"legacy numbered, not named",
       withLists({{"PIMI", 1, 0, legacyDescription("Old")}, {"_8BFM", 1, 0, bytesOf("")}}, {"ENTRYPOINT1"}),
       {},
       "no property list"},
  };
}

INSTANTIATE_TEST_SUITE_P(Table, ModuleReasons, testing::ValuesIn(reasonCases()), [](const auto& info) {
  // Test names may hold letters, digits and underscores, so other characters are replaced:
  // "32-bit" becomes 32_bit. Descriptions must remain distinct after that, because googletest
  // requires unique names.
  std::string name;
  for (const char* c = info.param.what; *c; ++c)
    name.push_back(std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_');
  return name;
});

// The first text has the MZ mark but ends before a full header, while the empty input fails on the
// mark itself, hence two different reasons.
TEST(ModuleReader, NotAModuleSaysWhatIsWrong) {
  const std::vector<std::byte> text = bytesOf("MZ not a module");
  EXPECT_EQ(catalog::readModuleFile(text, catalog::pe::Machine::x64).refusal, "not a module (MZ header cut short)");
  EXPECT_EQ(catalog::readModuleFile({}, catalog::pe::Machine::x64).refusal, "not a module (no MZ header)");
}

// A 32-bit host would list a 32-bit module by its 'wx86' names, and refuse 64-bit ones.
TEST(ModuleReader, ThirtyTwoBitHostReadsWx86) {
  // The list names an entry point for each word size but the module exports just the 32-bit one,
  // so the outcome shows which name the host looked up.
  ModuleSpec spec =
      withLists({{"PIPL", 16000, 0,
                  ListBytes().text("name", "Both").terminated("wx86", "Main32").terminated("8664", "Main64").bytes()}},
                {"Main32"});
  spec.is64Bit = false;
  spec.machine = 0x014C;
  EXPECT_EQ(readBuilt(spec, catalog::pe::Machine::x86).filters, (std::vector<FoundFilter>{{"Both", "Main32", ""}}));
  // Turns the same module into a 64-bit one, leaving its list and exports alone. The x86 host now
  // refuses it for its word size before any entry point matters.
  spec.is64Bit = true;
  spec.machine = 0x8664;
  EXPECT_EQ(readBuilt(spec, catalog::pe::Machine::x86).refusal, "64-bit");
  // The 64-bit host calls the '8664' name, which this module does not export.
  EXPECT_EQ(readBuilt(spec, catalog::pe::Machine::x64).refusal,
            "property list 16000: entry point 'Main64' is not exported");
}

}  // namespace
