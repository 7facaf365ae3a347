// The PE reader over module files built in memory: headers of both formats, export lookups with
// forwarders, the resource tree's rules, and a table of damaged files that must be refused (or
// read partly) without a read outside the bytes, which AddressSanitizer would report.
#include <gtest/gtest.h>

#include <cstring>

#include "PeBuilder.h"
#include "catalog/portable/ModuleReader.h"
#include "catalog/portable/PeExports.h"
#include "catalog/portable/PeImage.h"
#include "catalog/portable/PeResources.h"

namespace {

using petest::buildModule;
using petest::BuiltModule;
using petest::bytesOf;
using petest::ModuleSpec;

// The bytes in a buffer of exactly their size, so that any read past the end is caught.
std::optional<catalog::pe::Image> readExact(const std::vector<std::byte>& bytes, std::vector<std::byte>& owner,
                                            std::string* why) {
  owner = bytes;
  return catalog::pe::Image::read(owner, why);
}

ModuleSpec pluginSpec() {
  ModuleSpec spec;
  spec.exports = {"PluginMain", "ENTRYPOINT1"};
  spec.resources = {{"PIPL", 16000, 0, bytesOf("list one")}, {"PIPL", "ALPHA", 0, bytesOf("list two")}};
  return spec;
}

TEST(PeHeaders, BothFormatsAndTheirMachines) {
  struct Row {
    bool is64Bit;
    uint16_t machine;
    catalog::pe::Machine expected;
  };
  for (const Row& row :
       {Row{true, 0x8664, catalog::pe::Machine::x64}, Row{false, 0x014C, catalog::pe::Machine::x86},
        Row{true, 0xAA64, catalog::pe::Machine::other}, Row{false, 0x8664, catalog::pe::Machine::other}}) {
    ModuleSpec spec = pluginSpec();
    spec.is64Bit = row.is64Bit;
    spec.machine = row.machine;
    std::vector<std::byte> owner;
    std::string why;
    const auto image = readExact(buildModule(spec).bytes, owner, &why);
    ASSERT_TRUE(image) << why;
    EXPECT_EQ(image->machine(), row.expected) << std::hex << row.machine;
    EXPECT_EQ(image->machineCode(), row.machine);
    // The directories are found in either layout of the optional header.
    EXPECT_EQ(catalog::pe::findExport(*image, "PluginMain").status, catalog::pe::ExportStatus::exported);
    EXPECT_EQ(catalog::pe::ResourceTree(*image).ofType(catalog::pe::ResourceId::named("PiPL")).size(), 2u);
  }
}

// The .NET runtime header (directory 14) and the import table (directory 1) are read from the
// file's bytes, in both layouts of the optional header; an import table that runs outside the
// file ends the list where it does.
TEST(PeHeaders, RuntimeHeaderAndImportedModulesAreReadAsData) {
  for (const bool is64Bit : {true, false}) {
    SCOPED_TRACE(is64Bit ? "PE32+" : "PE32");
    ModuleSpec spec = pluginSpec();
    spec.is64Bit = is64Bit;
    spec.machine = is64Bit ? 0x8664 : 0x014C;
    BuiltModule module = buildModule(spec);
    std::vector<std::byte> owner;
    auto image = readExact(module.bytes, owner, nullptr);
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->clrDirectory().present());
    EXPECT_TRUE(image->importedModules().empty());
    EXPECT_FALSE(
        catalog::readModuleFile(module.bytes, spec.is64Bit ? catalog::pe::Machine::x64 : catalog::pe::Machine::x86)
            .managed);

    const size_t directories = module.optionalHeader + (is64Bit ? 0x70 : 0x60);
    module.put32(directories + 14 * 8, module.exportRva);
    module.put32(directories + 14 * 8 + 4, 72);
    // Over the export table: two descriptors naming two modules, then the closing zeros.
    const uint32_t at = module.exportRva;
    const size_t file = module.exportDirectory;
    for (size_t i = 0; i < 100; ++i) module.bytes[file + i] = std::byte{0};
    module.put32(file + 12, at + 60);
    module.put32(file + 20 + 12, at + 80);
    std::memcpy(&module.bytes[file + 60], "MSVCRT10.dll", 13);
    std::memcpy(&module.bytes[file + 80], "helper.dll", 11);
    module.put32(directories + 8, at);
    module.put32(directories + 12, 60);
    image = readExact(module.bytes, owner, nullptr);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->clrDirectory().present());
    EXPECT_EQ(image->importedModules(), (std::vector<std::string>{"MSVCRT10.dll", "helper.dll"}));
    EXPECT_TRUE(
        catalog::readModuleFile(module.bytes, spec.is64Bit ? catalog::pe::Machine::x64 : catalog::pe::Machine::x86)
            .managed);

    // A name outside the file ends the list before it.
    module.put32(file + 20 + 12, 0x7FFFFFF0);
    image = readExact(module.bytes, owner, nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->importedModules(), (std::vector<std::string>{"MSVCRT10.dll"}));
    // A table starting outside the file gives none.
    module.put32(directories + 8, 0xFFFFFFF0);
    image = readExact(module.bytes, owner, nullptr);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->importedModules().empty());
  }
}

TEST(PeExports, NamesForwardersAndLoops) {
  ModuleSpec spec;
  spec.moduleName = "Fixture.8bf";
  spec.exports = {"PluginMain", "Other"};
  spec.forwarders = {{"ToOther", "fixture.Other"},        // back into this module, by name
                     {"ToOtherByOrdinal", "FIXTURE.#4"},  // names sort: ordinal 4 is "Other"
                     {"ToKernel", "kernel32.Sleep"},      // another module: the loader's business
                     {"LoopA", "fixture.LoopB"},         {"LoopB", "fixture.LoopA"}, {"Self", "fixture.Self"},
                     {"ToMissing", "fixture.Nothing"},   {"NoDot", "nodot"}};
  std::vector<std::byte> owner;
  const auto image = readExact(buildModule(spec).bytes, owner, nullptr);
  ASSERT_TRUE(image);
  struct Row {
    const char* name;
    catalog::pe::ExportStatus status;
  };
  for (const Row& row :
       {Row{"PluginMain", catalog::pe::ExportStatus::exported}, Row{"Other", catalog::pe::ExportStatus::exported},
        Row{"ToOther", catalog::pe::ExportStatus::exported},
        Row{"ToOtherByOrdinal", catalog::pe::ExportStatus::exported},
        Row{"ToKernel", catalog::pe::ExportStatus::forwarded}, Row{"LoopA", catalog::pe::ExportStatus::forwardLoop},
        Row{"Self", catalog::pe::ExportStatus::forwardLoop}, Row{"ToMissing", catalog::pe::ExportStatus::missing},
        Row{"NoDot", catalog::pe::ExportStatus::damaged}, Row{"pluginmain", catalog::pe::ExportStatus::missing},
        Row{"", catalog::pe::ExportStatus::missing}}) {
    EXPECT_EQ(catalog::pe::findExport(*image, row.name).status, row.status) << row.name;
  }
  EXPECT_EQ(catalog::pe::findExport(*image, "ToKernel").forwardTarget, "kernel32.Sleep");
}

TEST(PeExports, ModuleWithoutExportTable) {
  ModuleSpec spec = pluginSpec();
  spec.exports.clear();
  std::vector<std::byte> owner;
  const auto image = readExact(buildModule(spec).bytes, owner, nullptr);
  ASSERT_TRUE(image);
  EXPECT_EQ(catalog::pe::findExport(*image, "PluginMain").status, catalog::pe::ExportStatus::missing);
}

TEST(PeResources, PlatformLookupRules) {
  ModuleSpec spec;
  spec.exports = {"PluginMain"};
  spec.resources = {{"PIPL", 16001, 0, bytesOf("b")},
                    {"PIPL", 16000, 0, bytesOf("a")},
                    {"PIPL", "ZETA", 0, bytesOf("z")},
                    {"PIPL", "ALPHA", 0, bytesOf("t")},
                    {"PIMI", "1", 0x0407, bytesOf("german")},
                    {"PIMI", "1", 0x0409, bytesOf("english")},
                    {"PIMI", "2", 0x0407, bytesOf("only german")},
                    {"PIMI", "3", 0x0409, bytesOf("english")},
                    {"PIMI", "3", 0x0000, bytesOf("neutral")},
                    {"PIMI", 1, 0, bytesOf("numbered")}};
  std::vector<std::byte> owner;
  const auto image = readExact(buildModule(spec).bytes, owner, nullptr);
  ASSERT_TRUE(image);
  const catalog::pe::ResourceTree tree(*image);
  // Text names first (in the tree's order), then numbers ascending; the type text in any case.
  std::vector<std::string> order;
  for (const catalog::pe::Resource& r : tree.ofType(catalog::pe::ResourceId::named("pipl"))) {
    ASSERT_TRUE(r.bytes);
    order.push_back(r.name.display() + "=" +
                    std::string(reinterpret_cast<const char*>(r.bytes->data()), r.bytes->size()));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"\"ALPHA\"=t", "\"ZETA\"=z", "16000=a", "16001=b"}));
  auto text = [&](const char* name) {
    const auto r = tree.find(catalog::pe::ResourceId::named("PiMI"), catalog::pe::ResourceId::named(name));
    return r && r->bytes ? std::string(reinterpret_cast<const char*>(r->bytes->data()), r->bytes->size()) : "-";
  };
  EXPECT_EQ(text("1"), "english");      // no neutral language: US English before others
  EXPECT_EQ(text("2"), "only german");  // else the first language listed
  EXPECT_EQ(text("3"), "neutral");
  EXPECT_EQ(text("4"), "-");
  // The text "1" and the number 1 are different names.
  const auto numbered = tree.find(catalog::pe::ResourceId::named("PiMI"), catalog::pe::ResourceId::numbered(1));
  ASSERT_TRUE(numbered && numbered->bytes);
  EXPECT_EQ(numbered->bytes->size(), 8u);
  EXPECT_FALSE(tree.find(catalog::pe::ResourceId::named("_8BFM"), catalog::pe::ResourceId::named("1")));
}

// A damage done to a well-formed module, and what reading it must then give.
struct Damage {
  const char* what;
  void (*apply)(BuiltModule&);
  bool headersRead;                      // Image::read accepts the file
  catalog::pe::ExportStatus pluginMain;  // the lookup of "PluginMain", when the headers were read
  size_t propertyLists;                  // lists found (with or without reachable bytes)
  size_t reachableLists;                 // of those, lists whose bytes lie inside the file
};
void PrintTo(const Damage& c, std::ostream* out) { *out << c.what; }

void cut(BuiltModule& m, size_t size) { m.bytes.resize(size); }

const Damage damages[] = {
    {"intact", [](BuiltModule&) {}, true, catalog::pe::ExportStatus::exported, 2, 2},
    {"empty file", [](BuiltModule& m) { cut(m, 0); }, false, {}, 0, 0},
    {"one byte", [](BuiltModule& m) { cut(m, 1); }, false, {}, 0, 0},
    {"MZ only", [](BuiltModule& m) { cut(m, 2); }, false, {}, 0, 0},
    {"no MZ", [](BuiltModule& m) { m.put16(0, 0x4D5A); }, false, {}, 0, 0},
    {"PE offset past the end", [](BuiltModule& m) { m.put32(0x3C, 0xFFFFFFF0u); }, false, {}, 0, 0},
    {"PE offset at the last bytes",
     [](BuiltModule& m) { m.put32(0x3C, static_cast<uint32_t>(m.bytes.size() - 2)); },
     false,
     {},
     0,
     0},
    {"no PE signature", [](BuiltModule& m) { m.put32(m.peOffset, 0x00004551); }, false, {}, 0, 0},
    {"cut inside the file header", [](BuiltModule& m) { cut(m, m.peOffset + 10); }, false, {}, 0, 0},
    {"cut inside the optional header", [](BuiltModule& m) { cut(m, m.optionalHeader + 100); }, false, {}, 0, 0},
    {"optional header larger than the file", [](BuiltModule& m) { m.put16(m.peOffset + 20, 0xFFFF); }, false, {}, 0, 0},
    {"optional header too small for its fields", [](BuiltModule& m) { m.put16(m.peOffset + 20, 8); }, false, {}, 0, 0},
    {"unknown optional header magic", [](BuiltModule& m) { m.put16(m.optionalHeader, 0x0107); }, false, {}, 0, 0},
    {"too many sections", [](BuiltModule& m) { m.put16(m.peOffset + 6, 0xFFFF); }, false, {}, 0, 0},
    {"section table cut short", [](BuiltModule& m) { m.put16(m.peOffset + 6, 20); }, true,
     catalog::pe::ExportStatus::exported, 2, 2},  // 20 headers of zeros fit in the file: empty sections
    {"section data past the end",
     [](BuiltModule& m) { m.put32(m.sectionTable + 40 * 2 + 20, 0x7FFFFFF0u); },
     false,
     {},
     0,
     0},
    {"section size past the end",
     [](BuiltModule& m) { m.put32(m.sectionTable + 40 * 2 + 16, 0xFFFFFE00u); },
     false,
     {},
     0,
     0},
    {"file cut inside the last section", [](BuiltModule& m) { cut(m, m.resourceDirectory + 8); }, false, {}, 0, 0},
    {"no directories announced", [](BuiltModule& m) { m.put32(m.optionalHeader + 0x6C, 0); }, true,
     catalog::pe::ExportStatus::missing, 0, 0},
    {"export directory outside every section", [](BuiltModule& m) { m.put32(m.optionalHeader + 0x70, 0x7FFF0000u); },
     true, catalog::pe::ExportStatus::damaged, 2, 2},
    {"export name table outside the file", [](BuiltModule& m) { m.put32(m.exportDirectory + 0x20, 0x90000000u); }, true,
     catalog::pe::ExportStatus::damaged, 2, 2},
    {"export ordinal table outside the file", [](BuiltModule& m) { m.put32(m.exportDirectory + 0x24, 0x90000000u); },
     true, catalog::pe::ExportStatus::damaged, 2, 2},
    {"export function table outside the file", [](BuiltModule& m) { m.put32(m.exportDirectory + 0x1C, 0x90000000u); },
     true, catalog::pe::ExportStatus::damaged, 2, 2},
    {"export name count huge", [](BuiltModule& m) { m.put32(m.exportDirectory + 0x18, 0xFFFFFFFFu); }, true,
     catalog::pe::ExportStatus::exported, 2, 2},  // "ENTRYPOINT1" and "PluginMain" come first
    {"export function count zero", [](BuiltModule& m) { m.put32(m.exportDirectory + 0x14, 0); }, true,
     catalog::pe::ExportStatus::missing, 2, 2},
    {"export name without a zero byte before the section's end",
     [](BuiltModule& m) {
       const uint32_t names = m.get32(m.exportDirectory + 0x20);
       m.put32(m.exportDirectory + 0x20 - 0x20 + 0x20, names);
       m.put32(m.exportDirectory + (names - m.exportRva), static_cast<uint32_t>(m.exportRva + 0x1FF));
     },
     true, catalog::pe::ExportStatus::damaged, 2, 2},
    {"resource directory outside every section", [](BuiltModule& m) { m.put32(m.optionalHeader + 0x80, 0x7FFF0000u); },
     true, catalog::pe::ExportStatus::exported, 0, 0},
    {"resource entry counts huge", [](BuiltModule& m) { m.put32(m.resourceDirectory + 12, 0xFFFFFFFFu); }, true,
     catalog::pe::ExportStatus::exported, 0, 0},
    {"resource data outside the file",
     [](BuiltModule& m) {
       // The first leaf of the tree (16000): data entries follow the five directories.
       const size_t leaf = m.resourceDirectory + (16 + 8) + (16 + 16) + 2 * (16 + 8);
       m.put32(leaf, 0x7FFFFFF0u);
     },
     true, catalog::pe::ExportStatus::exported, 2, 1},
    {"resource size past its section",
     [](BuiltModule& m) {
       const size_t leaf = m.resourceDirectory + (16 + 8) + (16 + 16) + 2 * (16 + 8) + 16;
       m.put32(leaf + 4, 0xFFFFFFF0u);
     },
     true, catalog::pe::ExportStatus::exported, 2, 1},
    {"resource subdirectory pointing at itself",
     [](BuiltModule& m) { m.put32(m.resourceDirectory + 16 + 4, 0x80000000u); },  // the type entry -> the root
     true, catalog::pe::ExportStatus::exported, 1, 0},  // the walk stops at three levels: no cycle, no data
    {"resource name text outside the tree",
     [](BuiltModule& m) {
       // The text-named list ("ALPHA") is the first entry of the type's directory.
       m.put32(m.resourceDirectory + (16 + 8) + 16, 0x80000000u | 0x7FFFFFF0u);
     },
     true, catalog::pe::ExportStatus::exported, 1, 1},
};

class DamagedModule : public testing::TestWithParam<Damage> {};

TEST_P(DamagedModule, IsReadWithinItsBytes) {
  const Damage& damage = GetParam();
  BuiltModule module = buildModule(pluginSpec());
  damage.apply(module);
  std::vector<std::byte> owner;
  std::string why;
  const auto image = readExact(module.bytes, owner, &why);
  ASSERT_EQ(image.has_value(), damage.headersRead) << why;
  if (!image) {
    EXPECT_FALSE(why.empty());
    return;
  }
  EXPECT_EQ(catalog::pe::findExport(*image, "PluginMain").status, damage.pluginMain);
  catalog::pe::findExport(*image, "ENTRYPOINT1");
  catalog::pe::findExport(*image, "NotThere");
  const auto lists = catalog::pe::ResourceTree(*image).ofType(catalog::pe::ResourceId::named("PIPL"));
  size_t reachable = 0;
  for (const catalog::pe::Resource& list : lists) reachable += list.bytes ? 1 : 0;
  EXPECT_EQ(lists.size(), damage.propertyLists);
  EXPECT_EQ(reachable, damage.reachableLists);
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedModule, testing::ValuesIn(damages), [](const auto& info) {
  std::string name;
  for (const char* c = info.param.what; *c; ++c)
    name.push_back(std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_');
  return name;
});

// Every prefix of a module is read within its bytes, whatever part the cut lands in.
TEST(PeHeaders, EveryTruncationStaysInside) {
  const BuiltModule module = buildModule(pluginSpec());
  for (size_t size = 0; size <= module.bytes.size(); size += 7) {
    std::vector<std::byte> owner(module.bytes.begin(), module.bytes.begin() + static_cast<std::ptrdiff_t>(size));
    const auto image = catalog::pe::Image::read(owner, nullptr);
    if (!image) continue;
    catalog::pe::findExport(*image, "PluginMain");
    catalog::pe::ResourceTree(*image).ofType(catalog::pe::ResourceId::named("PIPL"));
  }
}

}  // namespace
