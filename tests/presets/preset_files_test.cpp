// Presets as files: malformed ones refused with where and why, exit code 2 and nothing written;
// and round trips between states and presets through apply-filter, for a filter that writes a
// parameter of every kind and for a filter with a name outside ASCII.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/CliProcess.h"
#include "support/TestSupport.h"

namespace {

// Writes preset files to scratch folders, runs the command-line tool on them and checks exit
// codes, messages, output pixels and the files left behind. Tables supply the broken documents and
// bad overrides. The round-trip fixture chains makeState (preset to state) with presetOf (state to
// preset), comparing documents as parsed JSON and states as bytes. Other tests run filters from a
// preset, alone or in a parallel batch, and one reads the filter list as JSON. Steps within a test
// hand files to each other, so their order matters.
bool writeText(const std::string& path, const std::string& text) {
  return cli::writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The position counts from 1 and marks the start of the offending token: in LaterVersion the digit
// 2 sits at 2:24, after two spaces, the 19 characters of the quoted key, a colon and a space. A
// missing member is placed at the opening brace of its object, 1:1 in NoFilter. The message is
// searched for as a substring, so part of the sentence is enough. The name goes into the scratch
// folder's and the test's name and must be unique.
struct Malformed {
  const char* name;
  const char* text;
  const char* where;    // line:column
  const char* message;  // what the error says was expected
};
// googletest finds this by argument-dependent lookup, so a failure shows the case's name and not
// the bytes of four pointers.
void PrintTo(const Malformed& c, std::ostream* out) { *out << c.name; }

// Each on lines of its own, so that the position names the fault's line.
const Malformed malformed[] = {
    {"NotJson", "filters please\n", "1:1", "syntax error while parsing value"},
    {"CutShort", "{\n  \"filterhost-preset\": 1,\n", "3:1", "unexpected end of input"},
    {"TextAfterTheDocument",
     "{\"filterhost-preset\": 1, \"filter\": {\"name\": \"Sepia\", \"module\": \"Sepia.8bf\"}}\nmore\n", "2:1",
     "expected end of input"},
    {"LaterVersion",
     "{\n  \"filterhost-preset\": 2,\n  \"filter\": {\"name\": \"Sepia\", \"module\": \"Sepia.8bf\"}\n}\n", "2:24",
     "\"filterhost-preset\" is 2; this host reads version 1"},
    {"NoFilter", "{\n  \"filterhost-preset\": 1\n}\n", "1:1", "a preset lacks its member \"filter\""},
    {"UnknownTopMember",
     "{\n  \"filterhost-preset\": 1,\n  \"filter\": {\"name\": \"Sepia\", \"module\": \"Sepia.8bf\"},\n  \"colour\": "
     "3\n}\n",
     "4:3",
     "unknown member \"colour\" in a preset; expected \"filterhost-preset\", \"filter\", \"parameters\", \"block\""},
    {"UnknownEntryMember",
     "{\n  \"filterhost-preset\": 1,\n  \"filter\": {\"name\": \"Sepia\", \"module\": \"Sepia.8bf\"},\n"
     "  \"parameters\": [\n    {\"key\": \"kInt\", \"type\": \"integer\", \"vaule\": 5, \"value\": 5}\n  ]\n}\n",
     "5:40", "unknown member \"vaule\" in an entry; expected \"key\", \"type\", \"value\""},
    {"RepeatedMember",
     "{\n  \"filterhost-preset\": 1,\n  \"filter\": {\"name\": \"Sepia\", \"module\": \"Sepia.8bf\", \"name\": "
     "\"Invert\"}\n}\n",
     "3:54", "member \"name\" is given twice"},
    {"IntegerOutOfRange",
     "{\n  \"filterhost-preset\": 1,\n  \"filter\": {\"name\": \"Sepia\", \"module\": \"Sepia.8bf\"},\n"
     "  \"parameters\": [\n    {\"key\": \"kInt\", \"type\": \"integer\", \"value\": 2147483648}\n  ]\n}\n",
     "5:49", "\"value\" of an \"integer\" entry must be a whole number from -2147483648 to 2147483647"},
    {"TextNotAString",
     "{\n  \"filterhost-preset\": 1,\n  \"filter\": {\"name\": \"Sepia\", \"module\": \"Sepia.8bf\"},\n"
     "  \"parameters\": [\n    {\"key\": \"xprR\", \"type\": \"text\", \"value\": 255}\n  ]\n}\n",
     "5:46", "\"value\" of a \"text\" entry must be a string, not a number"},
    {"ListType",
     "{\n  \"filterhost-preset\": 1,\n  \"filter\": {\"name\": \"Sepia\", \"module\": \"Sepia.8bf\"},\n"
     "  \"parameters\": [\n    {\"key\": \"kLst\", \"type\": \"list\", \"value\": []}\n  ]\n}\n",
     "5:29", "(descriptors hold no lists)"},
    {"KeyNotACode",
     "{\n  \"filterhost-preset\": 1,\n  \"filter\": {\"name\": \"Sepia\", \"module\": \"Sepia.8bf\"},\n"
     "  \"parameters\": [\n    {\"key\": \"kIn\", \"type\": \"integer\", \"value\": 5}\n  ]\n}\n",
     "5:13", "\"key\" must be a four-character code or 0x and eight hexadecimal digits"},
    {"BlockNotBase64",
     "{\n  \"filterhost-preset\": 1,\n  \"filter\": {\"name\": \"Sepia\", \"module\": \"Sepia.8bf\"},\n  \"block\": "
     "\"abc\"\n}\n",
     "4:12", "\"block\" must be base64"},
    {"PathOfAnotherModule",
     "{\n  \"filterhost-preset\": 1,\n"
     "  \"filter\": {\"name\": \"Sepia\", \"module\": \"Sepia.8bf\", \"path\": \"C:\\\\filters\\\\Invert.8bf\"}\n}\n",
     "3:62", "\"path\" must end with the file named by \"module\""},
    {"ReferenceOfTheWrongLength",
     "{\n  \"filterhost-preset\": 1,\n  \"filter\": {\"name\": \"Sepia\", \"module\": \"Sepia.8bf\"},\n"
     "  \"parameters\": [\n    {\"key\": \"kRef\", \"type\": \"reference\", \"value\": \"AAAA\"}\n  ]\n}\n",
     "5:51", "a \"reference\" holds exactly 276 bytes"},
    {"NameOutsideUtf8",
     "{\n  \"filterhost-preset\": 1,\n  \"filter\": {\"name\": \"Caf\xE9\", \"module\": \"Sepia.8bf\"}\n}\n", "3:22",
     "invalid string: ill-formed UTF-8 byte"},
};

class MalformedPresets : public testing::TestWithParam<Malformed> {};

// Refused with "file:line:column: reason" and exit code 2, by 'preset' and by 'run', before
// anything is written.
TEST_P(MalformedPresets, AreRefusedBeforeAnythingIsWritten) {
  const Malformed& test = GetParam();
  const std::string scratch = testsupport::scratchFolder(std::string("presets-malformed-") + test.name);
  const std::string preset = scratch + "\\bad.json";
  ASSERT_TRUE(writeText(preset, test.text));
  ASSERT_TRUE(cli::writeImage(scratch + "\\in.png", cli::patternImage(5, 4, 3)));
  // Full path, line and column with the closing colon and space, so that an expected 2:2 could not
  // match a reported 2:24.
  const std::string expected = preset + ":" + test.where + ": ";
  // The same broken file goes to both commands. This one is checked for position and reason, the
  // run below for exit code and position.
  const cli::Outcome made = cli::runTool({"preset", preset, "--out", scratch + "\\made.state"});
  EXPECT_EQ(2, made.exitCode) << made.err;
  EXPECT_NE(std::string::npos, made.err.find(expected)) << made.err;
  EXPECT_NE(std::string::npos, made.err.find(test.message)) << made.err;
  // The plug-in folder and the image are real ones, so that the preset is the only thing to object
  // to.
  const cli::Outcome run = cli::runTool({"run", "--plugins", testsupport::samplePluginFolder(), "--preset", preset,
                                         scratch + "\\in.png", "--out", scratch + "\\out.png"});
  EXPECT_EQ(2, run.exitCode) << run.err;
  EXPECT_NE(std::string::npos, run.err.find(expected)) << run.err;
  // Comparing the whole listing also catches temporary or partly written files, not just
  // made.state and out.png.
  const std::vector<std::string> left = cli::folderEntries(scratch);
  EXPECT_EQ((std::vector<std::string>{"bad.json", "in.png"}), left);
}

// The case's name becomes the test's name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, MalformedPresets, testing::ValuesIn(malformed),
                         [](const testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

// Bad overrides are refused the same way, naming the override.
TEST(PresetOverrides, AreRefusedBeforeAnythingIsWritten) {
  const std::string scratch = testsupport::scratchFolder("presets-bad-overrides");
  // A valid preset with one integer key, so each refusal below comes from the override and not
  // from the file.
  const std::string preset = scratch + "\\p.json";
  ASSERT_TRUE(writeText(preset,
                        "{\"filterhost-preset\": 1, \"filter\": {\"name\": \"Sepia\", \"module\": \"Sepia.8bf\"},"
                        " \"parameters\": [{\"key\": \"kInt\", \"type\": \"integer\", \"value\": 5}]}"));
  // In order: a value that does not fit the type kInt already has, a key that is not there and
  // comes without a type, a type name that does not exist, a key of two characters where four are
  // needed, and a boolean other than true or false.
  const struct {
    const char* override;
    const char* message;
  } overrides[] = {
      {"kInt=five", "--set kInt=five: an integer must be a whole number"},
      {"kNew=1", "--set kNew=1: the state has no key 'kNew'; give its type, as kNew:text=1"},
      {"kInt:number=1", "unknown type 'number'"},
      {"kI=1", "expected KEY=VALUE or KEY:TYPE=VALUE"},
      {"kBoo:boolean=yes", "a boolean is true or false"},
  };
  // Each round reads the same p.json, and the listing after the loop covers all rounds at once: a
  // state written by any of them would show up there.
  for (const auto& bad : overrides) {
    const cli::Outcome made = cli::runTool({"preset", preset, "--set", bad.override, "--out", scratch + "\\s.state"});
    EXPECT_EQ(2, made.exitCode) << bad.override;
    EXPECT_NE(std::string::npos, made.err.find(bad.message)) << made.err;
  }
  EXPECT_EQ(std::vector<std::string>{"p.json"}, cli::folderEntries(scratch));
}

class PresetRoundTrips : public testing::Test {
 protected:
  void SetUp() override { scratch_ = testsupport::scratchFolder("presets-round-trips"); }
  std::string path(const std::string& name) const { return scratch_ + "\\" + name; }
  // Returns what 'state --json' prints, unparsed, so that a test can both write it to a file and
  // parse it. The check is an EXPECT because googletest's ASSERT macros can be used only in
  // functions returning void; after a failure the caller gets whatever was printed, and parsing
  // that may throw.
  std::string presetOf(const std::string& state) {
    const cli::Outcome shown = cli::runTool({"state", state, "--json"});
    EXPECT_EQ(0, shown.exitCode) << shown.err;
    return shown.out;
  }
  // The ASSERT returns from this helper only, so after a failure the calling test goes on to its
  // next step without a good state.
  void makeState(const std::string& preset, const std::string& state) {
    const cli::Outcome made = cli::runTool({"preset", preset, "--out", state});
    ASSERT_EQ(0, made.exitCode) << made.err;
  }
  std::string scratch_;
};

// The saved instance number (the last four bytes before the extension) is the saving session's
// and not part of a preset; a state made from one has none (-1).
std::vector<uint8_t> withoutInstance(std::vector<uint8_t> blob, size_t at) {
  // Four 0xFF bytes are -1 as a 32-bit integer, the value that a state made from a preset already
  // holds. The blob is a copy, so the caller's bytes stay as they were; it must hold at least at +
  // 4 bytes.
  for (size_t i = at; i < at + 4; ++i) blob[i] = 0xFF;
  return blob;
}

// A state the fixture saved, with a parameter of every kind it writes (a nested object among
// them): state -> preset -> state gives its bytes, preset -> state -> preset its document.
TEST_F(PresetRoundTrips, EveryKindTheFilterWrites) {
  const std::string input = path("in.png");
  ASSERT_TRUE(cli::writeImage(input, cli::patternImage(6, 5, 3)));
  // keeper.state is the original for the byte comparison, and keeper.png the reference for the
  // last check of this test.
  const cli::Outcome saved =
      cli::runTool({"run", "--plugins", testsupport::fixtureFolder("state"), "--filter", "Descriptor Keeper",
                    "--save-state", path("keeper.state"), input, "--out", path("keeper.png")});
  ASSERT_EQ(0, saved.exitCode) << saved.err;
  const std::string preset = presetOf(path("keeper.state"));
  ASSERT_TRUE(writeText(path("keeper.json"), preset));
  makeState(path("keeper.json"), path("again.state"));
  const std::vector<uint8_t> original = cli::fileBytes(path("keeper.state"));
  const std::vector<uint8_t> again = cli::fileBytes(path("again.state"));
  // Must hold before the offsets are used: they are worked out from the original alone and then
  // applied to both blobs.
  ASSERT_EQ(original.size(), again.size());
  // totalSize, P = 0, then the path, the name, and the instance id.
  const size_t pathLength = original[8] | original[9] << 8;
  // Each length field takes four bytes, of which the low two are read, least significant first.
  // The path starts at 12, the name's length follows it, and the name starts four bytes later.
  // With lengths of 20 and 17, the name's length is at 32, the name at 36 and the instance number
  // at 16 + 20 + 17 = 53.
  const size_t nameLength = original[12 + pathLength] | original[13 + pathLength] << 8;
  const size_t instanceAt = 16 + pathLength + nameLength;
  // Blanked on both sides, the instance number drops out and every other byte has to match.
  EXPECT_EQ(withoutInstance(original, instanceAt), withoutInstance(again, instanceAt));
  // Parsing takes layout and white space out of the comparison, but ordered_json still compares
  // members in their order.
  EXPECT_EQ(nlohmann::ordered_json::parse(preset), nlohmann::ordered_json::parse(presetOf(path("again.state"))));
  // And the state made from the preset restores the filter's settings as the saved one does.
  const cli::Outcome restored = cli::runTool({"run", "--plugins", testsupport::fixtureFolder("state"), "--preset",
                                              path("keeper.json"), input, "--out", path("restored.png")});
  ASSERT_EQ(0, restored.exitCode) << restored.err;
  // Compares decoded pixels, not PNG files: the run from the preset must give the image that the
  // saving run gave.
  EXPECT_EQ(cli::readImage(path("keeper.png")).pixels, cli::readImage(path("restored.png")).pixels);
}

// A preset written by hand with every kind the format holds, hashed and repeated keys, bytes
// that are not UTF-8, values JSON cannot hold, and names outside ASCII: preset -> state ->
// preset gives the same document, member for member, and state -> preset -> state the same bytes.
TEST_F(PresetRoundTrips, EveryKindOfTheFormatAndNamesOutsideAscii) {
  // Base64 turns 3 bytes into 4 characters, so 276 bytes need 276 / 3 * 4 = 368 and no padding;
  // 'A' stands for six zero bits.
  const std::string reference(368, 'A');  // base64 of 276 zero bytes
  const std::string text = R"({
  "filterhost-preset": 1,
  "filter": {"name": "Café ✓ Фильтр", "module": "Über.8bf", "path": "C:\\Фильтры\\Über.8bf"},
  "parameters": [
    {"key": "kInt", "type": "integer", "value": -2147483648},
    {"key": "kCnt", "type": "count", "value": 4294967295},
    {"key": "kFlt", "type": "float", "value": 0.1},
    {"key": "kNaN", "type": "float", "value": "NaN"},
    {"key": "kInf", "type": "float", "value": "-Infinity"},
    {"key": "kUnt", "type": "unitFloat", "unit": "#Pxl", "value": 1e300},
    {"key": "kBoo", "type": "boolean", "value": true},
    {"key": "kTxt", "type": "text", "value": "Grüße\nline two \"quoted\" \\"},
    {"key": "kTxt", "type": "text", "value": "the same key again"},
    {"key": "kRaw", "type": "text", "bytes": "Y2Fm6Q=="},
    {"key": "kStr", "type": "string", "value": "short"},
    {"key": "kEnm", "type": "enumerated", "enum": "Ornt", "value": "Hrzn"},
    {"key": "kCls", "type": "class", "value": "Lyr "},
    {"key": "kScl", "type": "scopedClass", "value": "0x00000001"},
    {"key": "0x8A3C01F2", "type": "integer", "value": 7},
    {"key": "kAls", "type": "alias", "value": "AQID"},
    {"key": "kRef", "type": "reference", "value": ")" +
                           reference + R"("},
    {"key": "kObj", "type": "object", "class": "nest", "value": [
      {"key": "iTxt", "type": "text", "value": "inner"},
      {"key": "iObj", "type": "scopedObject", "class": "deep", "value": [
        {"key": "dInt", "type": "integer", "value": 1}
      ]},
      {"key": "iEmp", "type": "object", "class": "none", "value": []}
    ]}
  ],
  "block": "AAECAwQ="
})";
  ASSERT_TRUE(writeText(path("every.json"), text));
  makeState(path("every.json"), path("every.state"));
  const std::string written = presetOf(path("every.state"));
  // The two kTxt entries are elements of an array, so both must come back and in the same order.
  EXPECT_EQ(nlohmann::ordered_json::parse(text), nlohmann::ordered_json::parse(written)) << written;
  ASSERT_TRUE(writeText(path("written.json"), written));
  makeState(path("written.json"), path("written.state"));
  // No instance number has to be blanked here: both states were made from presets, so both hold -1
  // and can be compared whole.
  EXPECT_EQ(cli::fileBytes(path("every.state")), cli::fileBytes(path("written.state")));
  EXPECT_EQ(nlohmann::ordered_json::parse(written), nlohmann::ordered_json::parse(presetOf(path("written.state"))));
  // The text description reads the same state, UTF-8 unchanged.
  const cli::Outcome described = cli::runTool({"state", path("every.state")});
  // The spaces after the label are part of the match, so a change to the column width of the
  // description fails here.
  EXPECT_NE(std::string::npos, described.out.find("filter:      Café ✓ Фильтр")) << described.out;
  EXPECT_NE(std::string::npos, described.out.find("0x8A3C01F2  integer  7")) << described.out;
}

}  // namespace

namespace {

// The README's preset for the sample Colour Balance filter, whose settings are its parameter
// block: the signature 'CBL1' and the three shifts as little-endian int32 (+40, 0, -20).
TEST(ReadmePresets, ColourBalanceShiftsByItsBlock) {
  const std::string scratch = testsupport::scratchFolder("presets-readme");
  // The block and the shifts array further down describe the same settings and must be changed
  // together. Its length is 4 bytes of signature plus 3 * 4 of shifts, 16 in all.
  ASSERT_TRUE(writeText(scratch + "\\warm.json", R"({
  "filterhost-preset": 1,
  "filter": {"name": "Colour Balance...", "module": "ColourBalance.8bf"},
  "block": "MUxCQygAAAAAAAAA7P///w=="
})"));
  const cli::Image input = cli::patternImage(7, 6, 3);
  ASSERT_TRUE(cli::writeImage(scratch + "\\in.png", input));
  const cli::Outcome run =
      cli::runTool({"run", "-q", "--plugins", testsupport::samplePluginFolder(), "--preset", scratch + "\\warm.json",
                    scratch + "\\in.png", "--out", scratch + "\\out.png"});
  ASSERT_EQ(0, run.exitCode) << run.err;
  const cli::Image output = cli::readImage(scratch + "\\out.png");
  // Checked before the loop, which indexes both images by the input's size.
  ASSERT_EQ(input.pixels.size(), output.pixels.size());
  // Indexed by i % 3, as the bytes run red, green, blue: byte 7 is a green one (7 % 3 = 1) and
  // must stay unchanged.
  const int shifts[] = {40, 0, -20};
  // Sums are cut to a byte, as the filter is expected to do: a red of 230 would give 270 and so
  // 255, a blue of 10 would give -10 and so 0. ASSERT stops at the first wrong byte and prints its
  // index.
  for (size_t i = 0; i < input.pixels.size(); ++i)
    ASSERT_EQ(std::clamp(input.pixels[i] + shifts[i % 3], 0, 255), output.pixels[i]) << i;
}

}  // namespace

namespace {

// A preset serves every image of a parallel batch, the workers' as the tool's own.
TEST(PresetBatches, OnePresetForEveryImageOfAParallelBatch) {
  const std::string scratch = testsupport::scratchFolder("presets-batch");
  ASSERT_TRUE(writeText(scratch + "\\cool.json", R"({"filterhost-preset": 1,
    "filter": {"name": "Colour Balance...", "module": "ColourBalance.8bf"}, "block": "MUxCQ+z///8AAAAAKAAAAA=="})"));
  // Three jobs for four images, so at least one job has to apply the preset more than once.
  std::vector<std::string> arguments = {
      "run", "-q", "--jobs", "3", "--plugins", testsupport::samplePluginFolder(), "--preset", scratch + "\\cool.json"};
  std::vector<cli::Image> inputs;
  for (int i = 0; i < 4; ++i) {
    // Widths 5 to 8 give pixel buffers of 45, 54, 63 and 72 bytes, so an output stored under
    // another image's name already fails the size check.
    inputs.push_back(cli::patternImage(5 + i, 3, 3));
    const std::string name = scratch + "\\in" + std::to_string(i) + ".png";
    ASSERT_TRUE(cli::writeImage(name, inputs.back()));
    arguments.push_back(name);
  }
  // The trailing backslash makes this a folder and not a file name; each result is then read from
  // it under its input's name, such as out\in0.png.
  arguments.insert(arguments.end(), {"--out", scratch + "\\out\\"});
  const cli::Outcome run = cli::runTool(arguments);
  ASSERT_EQ(0, run.exitCode) << run.err;
  // Red and blue are shifted the opposite way from the README's preset. This must agree with the
  // block in cool.json.
  const int shifts[] = {-20, 0, 40};
  for (int i = 0; i < 4; ++i) {
    const cli::Image output = cli::readImage(scratch + "\\out\\in" + std::to_string(i) + ".png");
    // Besides guarding the loop below, this ties each output to its own input, since no two inputs
    // have the same size.
    ASSERT_EQ(inputs[i].pixels.size(), output.pixels.size()) << i;
    for (size_t b = 0; b < output.pixels.size(); ++b)
      ASSERT_EQ(std::clamp(inputs[i].pixels[b] + shifts[b % 3], 0, 255), output.pixels[b]) << i << " " << b;
  }
}

// list --json: the catalog as the text table has it; --verbose adds the refused files.
TEST(ListJson, TheCatalogAndUnderVerboseTheRefusedFiles) {
  const cli::Outcome plain = cli::runTool({"list", "--plugins", testsupport::samplePluginFolder(), "--json"});
  ASSERT_EQ(0, plain.exitCode) << plain.err;
  const auto list = nlohmann::ordered_json::parse(plain.out);
  // Without --verbose the member is left out altogether; an empty array would fail here.
  EXPECT_FALSE(list.contains("refused"));
  bool found = false;
  // Looks for one known filter and skips the others, so adding samples to the folder does not
  // break the test. The list is const, so operator[] needs each member it asks for to exist.
  for (const auto& filter : list["filters"]) {
    if (filter["name"] != "Colour Balance...") continue;
    found = true;
    EXPECT_EQ(64, filter["bits"]);
    EXPECT_NE(std::string::npos, filter["module"].get<std::string>().find("ColourBalance.8bf"));
    EXPECT_TRUE(filter["index"].is_number_integer());
    EXPECT_TRUE(filter["category"].is_string());
  }
  // Without this the test would pass when the filter is not listed at all, as none of the checks
  // in the loop would have run.
  EXPECT_TRUE(found) << plain.out;
  const std::string scratch = testsupport::scratchFolder("presets-list");
  // Plain text under the plug-in extension, so the listing takes the file up as a candidate and
  // has to turn it down.
  ASSERT_TRUE(writeText(scratch + "\\notes.8bf", "not a module"));
  const cli::Outcome verbose = cli::runTool({"list", "--plugins", scratch, "--json", "--verbose"});
  // A refused file is not an error of the command: the exit code stays 0 and the refusal is in the
  // document.
  ASSERT_EQ(0, verbose.exitCode) << verbose.err;
  const auto refused = nlohmann::ordered_json::parse(verbose.out);
  EXPECT_EQ(0u, refused["filters"].size());
  // An ASSERT, because the lines below index the first element.
  ASSERT_EQ(1u, refused["refused"].size()) << verbose.out;
  EXPECT_NE(std::string::npos, refused["refused"][0]["module"].get<std::string>().find("notes.8bf"));
  EXPECT_NE(std::string::npos, refused["refused"][0]["reason"].get<std::string>().find("not a module"));
}

}  // namespace

namespace {

// A filter whose property list names it in Windows-1252 ("Inversé"): its saved state's preset
// has the name in UTF-8, and runs it again by that name.
TEST(PresetNames, ACodePageNameComesOutAsUtf8AndRunsAgain) {
  const std::string scratch = testsupport::scratchFolder("presets-names");
  const std::string input = scratch + "\\in.png";
  ASSERT_TRUE(cli::writeImage(input, cli::patternImage(6, 4, 3)));
  // The filter is asked for by its UTF-8 name, where é is the two bytes C3 A9; in Windows-1252 it
  // is the single byte E9. The tool has to convert one to the other for the two to match.
  const cli::Outcome saved =
      cli::runTool({"run", "-q", "--plugins", testsupport::fixtureFolder("unicode"), "--filter", "Inversé",
                    "--save-state", scratch + "\\s.state", input, "--out", scratch + "\\first.png"});
  ASSERT_EQ(0, saved.exitCode) << saved.err;
  const cli::Outcome shown = cli::runTool({"state", scratch + "\\s.state", "--json"});
  ASSERT_EQ(0, shown.exitCode) << shown.err;
  EXPECT_EQ("Inversé", nlohmann::ordered_json::parse(shown.out)["filter"]["name"]) << shown.out;
  // The tool's output goes to the file unchanged, so the next run reads exactly the bytes that
  // 'state --json' printed.
  ASSERT_TRUE(writeText(scratch + "\\s.json", shown.out));
  // No --filter this time: the filter has to be found by the name in the preset.
  const cli::Outcome again = cli::runTool({"run", "-q", "--plugins", testsupport::fixtureFolder("unicode"), "--preset",
                                           scratch + "\\s.json", input, "--out", scratch + "\\again.png"});
  ASSERT_EQ(0, again.exitCode) << again.err;
  // Equal pixels show that the second run applied the same filter with the same settings as the
  // first.
  EXPECT_EQ(cli::readImage(scratch + "\\first.png").pixels, cli::readImage(scratch + "\\again.png").pixels);
}

}  // namespace
