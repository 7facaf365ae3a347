// apply-filter run as a user runs it: every error is one line naming the file and the cause with
// a non-zero exit and no output written; successful runs write the filtered pictures.
#include <windows.h>

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "cli/CliProcess.h"
#include "filterhost/filterhost_c.h"
#include "support/TestSupport.h"

using cli::Image;
using cli::Outcome;

namespace {

// Put into an output file before a run. A failing run must leave these bytes as they are and a
// successful one must replace them; since they form no image, a leftover cannot pass for a result.
const std::vector<uint8_t> sentinel = {'s', 'e', 'n', 't', 'i', 'n', 'e', 'l'};

// A PNG that is only a header announcing the given size: enough for the size check.
std::vector<uint8_t> pngHeaderOnly(uint32_t width, uint32_t height) {
  // The eight signature bytes of a PNG, then the length of the header chunk as a big-endian 13,
  // then the chunk's name.
  std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  // PNG stores numbers with the highest byte first, so the shift runs 24, 16, 8, 0. A width of
  // 300001 is 0x000493E1 and becomes 00 04 93 E1.
  for (uint32_t value : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
  // The checksum is left as zeros and no pixel data follows, so the picture can never be decoded.
  // The size message that the error cases expect therefore has to come from reading the header
  // alone.
  for (uint8_t b : {8, 2, 0, 0, 0, 0, 0, 0, 0}) bytes.push_back(b);  // depth, RGB, methods, CRC
  return bytes;
}

// Counts line ends, not lines: text after the last line end is not counted, and an empty text
// gives 0.
int lineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// stderr without the progress lines that a run prints when stderr is not a terminal
// ("Invert: 25%"), which come before the error line of a run that failed.
std::string withoutProgress(const std::string& err) {
  // Cuts the text into lines, each with its line end, and joins the ones that are not progress.
  // What remains is unchanged byte for byte, so its line ends can still be counted.
  std::string kept;
  size_t start = 0;
  while (start < err.size()) {
    size_t end = err.find('\n', start);
    // Moves one past the line end, so that the line keeps it. A last line without one runs to the
    // end of the text, which also ends the loop.
    end = end == std::string::npos ? err.size() : end + 1;
    const std::string line = err.substr(start, end - start);
    const size_t percent = line.find("%\r\n");
    // Progress has to end in "%" and hold ": ", as in "Invert: 25%" with its CR LF, where the
    // percent sign is at 10 and 10 + 3 is the line's length of 13. A line starting with
    // "apply-filter: " is kept whatever its ending, so an error line that happens to end in a
    // percent sign is not lost.
    const bool progress = line.rfind("apply-filter: ", 0) != 0 && percent != std::string::npos &&
                          percent + 3 == line.size() && line.find(": ") != std::string::npos;
    if (!progress) kept += line;
    start = end;
  }
  return kept;
}

// Gives each test its own scratch folder with one small picture in it. The members below are
// public because the functions in the error table are not members, yet build their arguments from
// the fixture they are handed.
class ApplyFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch = testsupport::scratchFolder("cli");
    input = scratch + "\\input.png";
    // 5 by 4 pixels in three channels. SuccessReplacesAnExistingOutput relies on the width of 5 to
    // recognise the filtered picture.
    ASSERT_TRUE(cli::writeImage(input, cli::patternImage(5, 4, 3)));
  }

 public:
  std::string path(const std::string& name) const { return scratch + "\\" + name; }
  // A failed or finished run leaves no temporary file behind.
  bool leftPartialFiles(const std::string& folder) const {
    // Looks for the mark anywhere in the name, so text before or after it does not hide a
    // leftover.
    for (const std::string& name : cli::folderEntries(folder))
      if (name.find(".partial") != std::string::npos) return true;
    return false;
  }
  std::string scratch;
  std::string input;
};

// ---- every error: one line, the file and the cause, a non-zero exit, the output untouched ----

using Arguments = std::function<std::vector<std::string>(const ApplyFilter&, const std::string& out)>;

// One way for a run to fail. OneLineNamingTheCauseAndNothingWritten runs it and makes the checks
// that all cases share, so a case holds only its arguments and its expected message.
struct ErrorCase {
  const char* label;
  // A function and not a list, because the table is built before any test starts, while the
  // scratch folder exists only after SetUp. It receives the path of the planted output file; a
  // case that needs another output may ignore that path, and the planted file is still checked.
  Arguments arguments;
  // 2 when the command line itself is wrong (unknown command or option, missing --out, options
  // that exclude each other), 1 when the words are fine but a file, folder, filter or state is
  // not.
  int exitCode;
  // Compared as a prefix, so a case can stop where the rest is of no interest, as "Blur: no filter
  // of this name in" does before the folder.
  const char* expectedLine;  // after "apply-filter: "; <scratch> and <plugins> stand for folders
};

// ApplyFilter already derives from testing::Test, so the parameter comes from WithParamInterface.
// Deriving from TestWithParam as well would bring in a second Test base.
class ApplyFilterErrors : public ApplyFilter, public ::testing::WithParamInterface<ErrorCase> {
 protected:
  // Writes the files for the whole table before each case, so that a case depends on no other and
  // can be run alone. The names here are the ones used in the table's functions.
  void prepareInputs() {
    ASSERT_TRUE(cli::writeBytes(path("garbage.png"), {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}));
    // One pixel above the limit of 300000 a side, with the other side harmless, so that only the
    // side limit can refuse it. tall.png is the same case turned round.
    ASSERT_TRUE(cli::writeBytes(path("wide.png"), pngHeaderOnly(300001, 10)));
    ASSERT_TRUE(cli::writeBytes(path("tall.png"), pngHeaderOnly(10, 300001)));
    // Both sides are within 300000, but 100000 x 100000 x 3 is 30000000000 bytes, above
    // 2147483647. It is the byte limit that refuses this one, and multiplying in 32 bits would not
    // give the true size.
    ASSERT_TRUE(cli::writeBytes(path("huge.png"), pngHeaderOnly(100000, 100000)));
    // A real picture that passes the size limits of the tool. Its width is above 32767, so it can
    // fail only with a filter that does not use 32-bit coordinates.
    ASSERT_TRUE(cli::writeImage(path("wide.bmp"), cli::patternImage(40000, 2, 3)));
    CreateDirectoryA(path("empty").c_str(), nullptr);
    // Starts like a Windows module but is four bytes long. The folder therefore holds a file with
    // the plug-in extension and still offers no filter.
    ASSERT_TRUE(cli::writeBytes(path("empty\\Fake.8bf"), {'M', 'Z', 0, 0}));
    // A state starts with its own total size in four little-endian bytes. Here they read
    // 0x07070707, or 117901063, for a file of 21 bytes.
    ASSERT_TRUE(cli::writeBytes(path("noise.state"), std::vector<uint8_t>(21, 7)));
    std::vector<uint8_t> truncated = cli::colourBalanceState(1, 2, 3);
    // Cuts the end without touching the size at the start, which still counts the three bytes. The
    // damaged.state of a later test corrects that size and so gets past this check.
    truncated.resize(truncated.size() - 3);
    ASSERT_TRUE(cli::writeBytes(path("truncated.state"), truncated));
    // A sound state. It serves the cases where the state is fine and something else is wrong: a
    // folder without its filter, or a filter named a second time by --filter.
    ASSERT_TRUE(cli::writeBytes(path("balance.state"), cli::colourBalanceState(1, 2, 3)));
    // A module path longer than any Windows path.
    ASSERT_TRUE(
        cli::writeBytes(path("long-path.state"), cli::stateBlob({}, std::string(40000, 'p'), "Colour Balance...")));
    CreateDirectoryA(path("a").c_str(), nullptr);
    // This file and same.bmp share a stem but not an extension, so they collide only once --format
    // png gives both the name same.png.
    ASSERT_TRUE(cli::writeImage(path("a\\same.png"), cli::patternImage(2, 2, 3)));
    ASSERT_TRUE(cli::writeImage(path("same.bmp"), cli::patternImage(2, 2, 3)));
  }
};

// Takes the list by value because it edits it: "run" goes in front, and the output goes to the
// end, after the inputs. A case that is about a missing --out must not use it.
std::vector<std::string> runWith(std::vector<std::string> arguments, const std::string& out) {
  arguments.insert(arguments.begin(), "run");
  arguments.push_back("--out");
  arguments.push_back(out);
  return arguments;
}

// The option's word, short for the table below. It is unrelated to the <plugins> in the expected
// lines, which stands for the sample filters' folder.
const char* const plugins = "--plugins";

// Each row is built around one mistake where possible. Rows that contain two, such as a missing
// folder together with a filter that fails, check which of them is reported, and so the order of
// the tool's checks.
const ErrorCase errorCases[] = {
    {"MissingInput",
     [](const ApplyFilter& t, const std::string& out) {
       return runWith({plugins, testsupport::samplePluginFolder(), "--filter", "Invert", t.path("missing.png")}, out);
     },
     1, "<scratch>\\missing.png: cannot open: file not found"},
    {"UnreadableInput",
     [](const ApplyFilter& t, const std::string& out) {
       return runWith({plugins, testsupport::samplePluginFolder(), "--filter", "Invert", t.path("garbage.png")}, out);
     },
     1, "<scratch>\\garbage.png: not a readable PNG, JPEG, TIFF, BMP, GIF or TGA image"},
    {"TooWide",
     [](const ApplyFilter& t, const std::string& out) {
       return runWith({plugins, testsupport::samplePluginFolder(), "--filter", "Invert", t.path("wide.png")}, out);
     },
     1,
     "<scratch>\\wide.png: image is 300001 x 10 pixels; filters take at most 300000 pixels a side "
     "and 2147483647 bytes of RGB (width x height x 3)"},
    {"TooTall",
     [](const ApplyFilter& t, const std::string& out) {
       return runWith({plugins, testsupport::samplePluginFolder(), "--filter", "Invert", t.path("tall.png")}, out);
     },
     1,
     "<scratch>\\tall.png: image is 10 x 300001 pixels; filters take at most 300000 pixels a side "
     "and 2147483647 bytes of RGB (width x height x 3)"},
    {"HugeDeclaredSize",
     [](const ApplyFilter& t, const std::string& out) {
       return runWith({plugins, testsupport::samplePluginFolder(), "--filter", "Invert", t.path("huge.png")}, out);
     },
     1,
     "<scratch>\\huge.png: image is 100000 x 100000 pixels; filters take at most 300000 pixels a side "
     "and 2147483647 bytes of RGB (width x height x 3)"},
    {"MissingOutputFolderBeforeTheFilterRuns",
     [](const ApplyFilter& t, const std::string&) {
       // The filter would fail; the folder is refused first.
       return runWith({plugins, testsupport::fixtureFolder("cli-failing"), "--filter", "Always Fails", t.input},
                      t.path("nowhere\\out.png"));
     },
     1, "<scratch>\\nowhere\\out.png: its folder does not exist"},
    {"MissingStateFolderBeforeTheFilterRuns",
     [](const ApplyFilter& t, const std::string& out) {
       // The state would be written only after a successful run, yet its folder is checked first:
       // had the filter run, the message would be about its failure.
       return runWith({plugins, testsupport::fixtureFolder("cli-failing"), "--filter", "Always Fails", "--save-state",
                       t.path("nowhere\\x.state"), t.input},
                      out);
     },
     1, "<scratch>\\nowhere\\x.state: its folder does not exist"},
    {"UnknownFilterMakesNoOutputFolder",
     [](const ApplyFilter& t, const std::string&) {
       // The output ends in a backslash and so names a folder, two levels deep and not there yet.
       // The test later looks for results, which would show that the folders were made before the
       // filter's name was looked up.
       return runWith({plugins, testsupport::samplePluginFolder(), "--filter", "Blur", t.input},
                      t.path("results\\deeper\\"));
     },
     1, "Blur: no filter of this name in"},
    // A filter that keeps to the int16 coordinates is stopped on a side above 32767.
    {"FilterWithoutBigDocumentSupport",
     [](const ApplyFilter& t, const std::string& out) {
       return runWith({plugins, testsupport::fixtureFolder("tiles"), "--filter", "Tile Invert", t.path("wide.bmp")},
                      out);
     },
     1,
     "<scratch>\\wide.bmp: filter 'Tile Invert' cannot take images "
     "wider or taller than 32767 pixels (it does not use 32-bit coordinates); nothing was written"},
    {"BadInputAfterAGoodOne",
     [](const ApplyFilter& t, const std::string&) {
       // The first input is good. That results does not exist afterwards shows that the second one
       // was checked before the first was written.
       return runWith(
           {plugins, testsupport::samplePluginFolder(), "--filter", "Invert", t.input, t.path("garbage.png")},
           t.path("results"));
     },
     1, "<scratch>\\garbage.png: not a readable PNG, JPEG, TIFF, BMP, GIF or TGA image"},
    // The inputs of a parallel batch are checked side by side; the first bad one in input
    // order is named, not the one found first (a missing file is found sooner than a size).
    {"FirstBadInputInOrderAmongSeveralWithJobs",
     [](const ApplyFilter& t, const std::string&) {
       // Four of the five inputs are bad and only wide.png may be named. It is the second input,
       // ahead of two files that do not exist.
       return runWith({plugins, testsupport::samplePluginFolder(), "--filter", "Invert", "--jobs", "4", t.input,
                       t.path("wide.png"), t.path("garbage.png"), t.path("missing.png"), t.path("gone.png")},
                      t.path("results"));
     },
     1, "<scratch>\\wide.png: image is 300001 x 10 pixels; filters take at most 300000 pixels a side"},
    {"UnknownFilter",
     [](const ApplyFilter& t, const std::string& out) {
       return runWith({plugins, testsupport::samplePluginFolder(), "--filter", "Blur", t.input}, out);
     },
     1, "Blur: no filter of this name in"},
    // A wrong case or a slip of a letter or two gets the names it probably meant.
    {"UnknownFilterInTheWrongCase",
     [](const ApplyFilter& t, const std::string& out) {
       return runWith({plugins, testsupport::samplePluginFolder(), "--filter", "invert", t.input}, out);
     },
     1, "invert: no filter of this name in <plugins> (did you mean 'Invert'? see 'list')"},
    {"UnknownFilterMistyped",
     [](const ApplyFilter& t, const std::string& out) {
       return runWith({plugins, testsupport::samplePluginFolder(), "--filter", "Sepai", t.input}, out);
     },
     1, "Sepai: no filter of this name in <plugins> (did you mean 'Sepia'? see 'list')"},
    {"FolderWithoutFilters",
     [](const ApplyFilter& t, const std::string& out) {
       return runWith({plugins, t.path("empty"), "--filter", "Invert", t.input}, out);
     },
     1, "<scratch>\\empty: no filters found"},
    {"MissingPluginFolder",
     [](const ApplyFilter& t, const std::string& out) {
       return runWith({plugins, t.path("nowhere"), "--filter", "Invert", t.input}, out);
     },
     1, "<scratch>\\nowhere: plug-in folder not found"},
    {"StateFileOfNoise",
     [](const ApplyFilter& t, const std::string& out) {
       return runWith({plugins, testsupport::samplePluginFolder(), "--state", t.path("noise.state"), t.input}, out);
     },
     1, "<scratch>\\noise.state: not a saved filter state"},
    {"TruncatedStateFile",
     [](const ApplyFilter& t, const std::string& out) {
       return runWith({plugins, testsupport::samplePluginFolder(), "--state", t.path("truncated.state"), t.input}, out);
     },
     1, "<scratch>\\truncated.state: not a saved filter state"},
    {"MissingStateFile",
     [](const ApplyFilter& t, const std::string& out) {
       return runWith({plugins, testsupport::samplePluginFolder(), "--state", t.path("none.state"), t.input}, out);
     },
     1, "<scratch>\\none.state: cannot open: file not found"},
    {"StateOfAFilterNotInTheFolder",
     [](const ApplyFilter& t, const std::string& out) {
       // The state names the filter it was saved from. The folder given here does not have that
       // filter, and the tool says so in place of choosing another one.
       return runWith({plugins, testsupport::fixtureFolder("cli-failing"), "--state", t.path("balance.state"), t.input},
                      out);
     },
     1, "<scratch>\\balance.state: its filter 'Colour Balance...' is not in"},
    {"StateTheLibraryRefuses",
     [](const ApplyFilter& t, const std::string& out) {
       // The file is well formed apart from a module path of 40000 characters, so the message goes
       // on to give a reason, unlike the one for noise or a cut file.
       return runWith({plugins, testsupport::samplePluginFolder(), "--state", t.path("long-path.state"), t.input}, out);
     },
     1, "<scratch>\\long-path.state: not a saved filter state: its module path is damaged"},
    {"FilterFails",
     [](const ApplyFilter& t, const std::string& out) {
       return runWith({plugins, testsupport::fixtureFolder("cli-failing"), "--filter", "Always Fails", t.input}, out);
     },
     1, "<scratch>\\input.png: filter 'Always Fails' failed: the plug-in reported error -30100; nothing was written"},
    {"AmbiguousName",
     [](const ApplyFilter& t, const std::string& out) {
       // The same fixture and name succeed in IndexChoosesAmongEqualNames, where --index is added.
       return runWith({plugins, testsupport::fixtureFolder("cli-twins"), "--filter", "Invert", t.input}, out);
     },
     1, "Invert: 2 filters have this name; choose one with --index (see 'list')"},
    {"IndexOutOfRange",
     [](const ApplyFilter& t, const std::string& out) {
       // Indices start at 0 and the sample folder has four filters, so 3 is the last one and 4 is
       // the first beyond it.
       return runWith({plugins, testsupport::samplePluginFolder(), "--index", "4", t.input}, out);
     },
     1, "<plugins>: no filter at index 4 (the folder has 4)"},
    {"IndexOfAnotherName",
     [](const ApplyFilter& t, const std::string& out) {
       // A name and an index may be given together, but they have to agree. Sepia is at index 3,
       // while index 0 is Colour Balance.
       return runWith({plugins, testsupport::samplePluginFolder(), "--filter", "Sepia", "--index", "0", t.input}, out);
     },
     1, "Sepia: the filter at index 0 is 'Colour Balance...'"},
    {"UnsupportedOutputFormat",
     [](const ApplyFilter& t, const std::string&) {
       // GIF can be read but not written, so the format list of this message is shorter than the
       // one for an unreadable input.
       return runWith({plugins, testsupport::samplePluginFolder(), "--filter", "Invert", t.input}, t.path("out.gif"));
     },
     1, "<scratch>\\out.gif: cannot write .gif files; name the output .png, .jpg, .tif or .bmp"},
    {"TwoInputsOfOneName",
     [](const ApplyFilter& t, const std::string&) {
       // With --format png both inputs would become results\same.png. The second one is named, as
       // the one that collides with an input already accepted.
       return runWith({plugins, testsupport::samplePluginFolder(), "--filter", "Invert", "--format", "png",
                       t.path("a\\same.png"), t.path("same.bmp")},
                      t.path("results"));
     },
     1,
     "<scratch>\\same.bmp: another input has the same name, so both would be written to "
     "<scratch>\\results\\same.png"},
    {"UnknownCommand", [](const ApplyFilter&, const std::string&) { return std::vector<std::string>{"paint"}; }, 2,
     "unknown command 'paint' (see apply-filter --help)"},
    {"UnknownOption",
     [](const ApplyFilter& t, const std::string& out) {
       return runWith({plugins, testsupport::samplePluginFolder(), "--filter", "Invert", "--colour", t.input}, out);
     },
     2, "unknown option '--colour' (see apply-filter --help)"},
    {"RunWithoutOutput",
     [](const ApplyFilter& t, const std::string&) {
       // Spelled out without runWith, which would add the very option that is missing here.
       return std::vector<std::string>{"run",      plugins,  testsupport::samplePluginFolder(),
                                       "--filter", "Invert", t.input};
     },
     2, "missing --out PATH (see apply-filter --help)"},
    {"StateWithFilterName",
     [](const ApplyFilter& t, const std::string& out) {
       return runWith({plugins, testsupport::samplePluginFolder(), "--filter", "Invert", "--state",
                       t.path("balance.state"), t.input},
                      out);
     },
     2, "--filter or --index with --state does not go with 'run' (see apply-filter --help)"},
};

// The checks run from the message to the disk: exit code, a single line with the expected start,
// nothing on stdout, and no output file, folder or temporary file changed or added.
TEST_P(ApplyFilterErrors, OneLineNamingTheCauseAndNothingWritten) {
  const ErrorCase& c = GetParam();
  prepareInputs();
  const std::string out = path("out.png");
  // Planted before the run for each case, also for those that write elsewhere, so that an output
  // opened too early shows up as changed bytes.
  ASSERT_TRUE(cli::writeBytes(out, sentinel));
  const Outcome outcome = cli::runTool(c.arguments(*this, out));

  std::string expected = std::string("apply-filter: ") + c.expectedLine;
  // 9 is the length of <scratch>, and of <plugins> in the next loop. Each pass searches from the
  // start again, so this ends only because the folder put in does not contain the placeholder.
  for (size_t at; (at = expected.find("<scratch>")) != std::string::npos;) expected.replace(at, 9, scratch);
  for (size_t at; (at = expected.find("<plugins>")) != std::string::npos;)
    expected.replace(at, 9, testsupport::samplePluginFolder());
  EXPECT_EQ(c.exitCode, outcome.exitCode);
  const std::string err = withoutProgress(outcome.err);
  // Progress lines are taken out first, since a filter may have reported some before it failed.
  // The untouched stderr is what a failure prints, so that nothing is hidden from the reader.
  EXPECT_EQ(1, lineCount(err)) << outcome.err;
  EXPECT_EQ(0u, err.find(expected)) << "stderr: " << outcome.err << "\nexpected: " << expected;
  EXPECT_EQ("", outcome.out);
  EXPECT_EQ(sentinel, cli::fileBytes(out)) << "the output was touched";
  // Several cases name results as their output folder. A refused batch must not leave even an
  // empty one behind.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path("results").c_str()))
      << "a failed batch made its output folder";
  EXPECT_FALSE(leftPartialFiles(scratch));
}

// Test names and failure messages show the case's label, not its bytes.
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.label; }

INSTANTIATE_TEST_SUITE_P(EveryError, ApplyFilterErrors, ::testing::ValuesIn(errorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.label; });

// ---- formats: the filter sees the colour planes, alpha is kept, grey stays grey ----

struct FormatCase {
  // Used as the last part of the test's name, with the same limits on its characters as the other
  // tables have.
  const char* label;
  // The test looks for .jpg in this name to decide how exact the comparison can be.
  const char* inputName;
  // 1 is grey, 2 grey with alpha, 3 RGB and 4 RGB with alpha; the test derives its alpha and grey
  // flags from this number.
  int channels;
  // A .bmp here changes the expected channel count, because a grey picture is then stored as
  // colour.
  const char* outputName;
};

// Needs nothing beyond the fixture's scratch folder; each case writes its own input and leaves
// input.png unused.
class ApplyFilterFormats : public ApplyFilter, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ApplyFilterFormats, InvertsTheColourPlanesAndKeepsAlpha) {
  const FormatCase& c = GetParam();
  const std::string in = path(c.inputName);
  const std::string out = path(c.outputName);
  // 7 by 5 pixels, the 35 that the loop below visits. The odd width gives BMP rows of 21 or 28
  // bytes, and rows of 21 need padding.
  ASSERT_TRUE(cli::writeImage(in, cli::patternImage(7, 5, c.channels)));
  const Outcome outcome =
      cli::runTool({"run", "--plugins", testsupport::samplePluginFolder(), "--filter", "Invert", in, "--out", out});
  ASSERT_EQ(0, outcome.exitCode) << outcome.err;

  const bool alpha = c.channels == 2 || c.channels == 4;
  const bool grey = c.channels <= 2;
  const bool bmp = std::string(c.outputName).find(".bmp") != std::string::npos;
  // PNG keeps the layout it was given; BMP holds colour, with alpha when there is one.
  const int channels = bmp ? (alpha ? 4 : 3) : c.channels;
  // Input and result are read in the same layout, so the same index means the same sample in both.
  // A grey picture with alpha is widened from two channels to four, which puts its alpha at
  // position 3.
  const Image source = cli::readImageAs(in, alpha ? 4 : 3);  // the decoded input, widened
  const Image result = cli::readImageAs(out, alpha ? 4 : 3);
  // Reads the file again without widening, because the widened copy would hide the layout that was
  // really stored. GreyWithAlphaToBmp has 2 channels going in and must have 4 here.
  ASSERT_EQ(channels, cli::readImage(out).channels);
  ASSERT_EQ(7, result.width);
  ASSERT_EQ(5, result.height);
  // Two JPEG decoders may differ by a step or two in a sample.
  const int tolerance = std::string(c.inputName).find(".jpg") != std::string::npos ? 3 : 0;
  // Samples per pixel after widening, 3 or 4, and so the step from one pixel to the next in both
  // arrays.
  const size_t n = static_cast<size_t>(result.channels);
  for (size_t pixel = 0; pixel < 35; ++pixel) {
    for (size_t plane = 0; plane < 3; ++plane) {
      // Grey goes to an RGB-only filter as three equal planes and comes back as their luma,
      // which for an inverted grey is the inverted grey.
      const int want = 255 - source.pixels[pixel * n + (grey ? 0 : plane)];
      // For a grey sample of 100 the three planes must each be 155. The tolerance is 0 except for
      // a JPEG input, where it is 3.
      ASSERT_NEAR(want, result.pixels[pixel * n + plane], tolerance) << "pixel " << pixel;
    }
    if (alpha) {
      // Compared exactly, as alpha is not given to the filter as a colour plane. The one case with
      // a tolerance has no alpha, so nothing is lost by this.
      ASSERT_EQ(source.pixels[pixel * n + 3], result.pixels[pixel * n + 3]) << "alpha of " << pixel;
    }
  }
}

// The outputs are PNG and BMP only, which store samples without loss; a JPEG output would blur the
// comparison at both ends.
const FormatCase formatCases[] = {
    {"PngToPng", "rgb.png", 3, "rgb-out.png"},
    {"PngWithAlphaToPng", "rgba.png", 4, "rgba-out.png"},
    {"GreyPngToPng", "grey.png", 1, "grey-out.png"},
    {"GreyWithAlphaToBmp", "grey-alpha.png", 2, "grey-alpha-out.bmp"},
    {"BmpToBmp", "rgb.bmp", 3, "rgb-out.bmp"},
    {"BmpWithAlphaToPng", "rgba.bmp", 4, "rgba-bmp-out.png"},
    {"TgaWithAlphaToBmp", "rgba.tga", 4, "rgba-tga-out.bmp"},
    {"JpegToPng", "photo.jpg", 3, "photo-out.png"},
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.label; }

INSTANTIATE_TEST_SUITE_P(Formats, ApplyFilterFormats, ::testing::ValuesIn(formatCases),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return info.param.label; });

// ---- batches, saved states, paths ----

TEST_F(ApplyFilter, BatchWithSavedStateMatchesOneByOneRuns) {
  const std::string state = path("warm.state");
  // The state carries 300 as it is. It is the filter that limits the shift when it runs, so this
  // also covers values outside its range that arrive without the dialog.
  ASSERT_TRUE(cli::writeBytes(state, cli::colourBalanceState(40, -20, 300)));
  const std::vector<std::string> stems = {"one", "two", "three"};
  const std::vector<std::string> names = {"one.png", "two.bmp", "three.tga"};
  const std::vector<std::string> written = {"png", "bmp", "png"};  // a folder keeps the format; TGA is not written
  // The three sizes differ, down to a single pixel, so dimensions or buffers kept from one image
  // of the batch would not suit the next.
  const int sizes[][2] = {{9, 4}, {1, 1}, {70, 3}};
  for (size_t i = 0; i < names.size(); ++i)
    ASSERT_TRUE(cli::writeImage(path(names[i]), cli::patternImage(sizes[i][0], sizes[i][1], 3)));

  std::vector<std::string> batch = {"run", "--plugins", testsupport::samplePluginFolder(), "--state", state};
  for (const std::string& name : names) batch.push_back(path(name));
  batch.insert(batch.end(), {"--out", path("batch")});
  const Outcome all = cli::runTool(batch);
  ASSERT_EQ(0, all.exitCode) << all.err;
  // One line on stdout for each image and no summary line.
  EXPECT_EQ(3, lineCount(all.out));
  EXPECT_TRUE(std::regex_search(all.out, std::regex(R"(^\[1/3\] .*one\.png -> .*\\batch\\one\.png, \d+ ms\r?\n)")))
      << all.out;
  EXPECT_TRUE(std::regex_search(all.out, std::regex(R"(\[3/3\] .*three\.tga -> .*\\batch\\three\.png, \d+ ms)")));
  EXPECT_FALSE(leftPartialFiles(path("batch")));

  // A source pixel of 200, 200, 200 must become 240, 180, 255. Samples are stored as red, green,
  // blue, so the byte's index modulo 3 selects the shift.
  const int shift[3] = {40, -20, 255};  // the blue shift of 300 is clamped by the filter
  for (size_t i = 0; i < names.size(); ++i) {
    // Uses the extension that the batch gave the file, because the two are compared byte for byte
    // and must be in the same format.
    const std::string single = path("single-" + stems[i] + "." + written[i]);
    const Outcome one = cli::runTool(
        {"run", "--plugins", testsupport::samplePluginFolder(), "--state", state, path(names[i]), "--out", single});
    ASSERT_EQ(0, one.exitCode) << one.err;
    const std::string batched = path("batch\\" + stems[i] + "." + written[i]);
    // Equal files alone would also come from two runs that are wrong in the same way, so the
    // pixels are worked out from the source as well.
    EXPECT_EQ(cli::fileBytes(single), cli::fileBytes(batched)) << names[i];
    // The saved shifts were applied to every image, without any dialog.
    const Image source = cli::readImageAs(path(names[i]), 3);
    const Image result = cli::readImage(batched);
    ASSERT_EQ(source.pixels.size(), result.pixels.size());
    for (size_t b = 0; b < source.pixels.size(); ++b)
      ASSERT_EQ(std::clamp(source.pixels[b] + shift[b % 3], 0, 255), result.pixels[b]) << names[i] << " byte " << b;
  }
}

// A folder output keeps each input's format (TGA, which the tool does not write, becomes PNG),
// or takes the one of --format; --name names the files; --no-overwrite keeps existing files,
// refusing before anything runs, and --overwrite (the default) replaces them.
TEST_F(ApplyFilter, FolderOutputsKeepTheirFormatsOrTakeTheOneAskedUnderTheirNames) {
  const std::string invert = "Invert";
  // Runs with the scratch folder as current folder, so the names in this test are relative to it.
  // -q keeps the output short; the cases add only what differs.
  auto run = [&](std::vector<std::string> words) {
    std::vector<std::string> all = {"run", "--plugins", testsupport::samplePluginFolder(), "--filter", invert, "-q"};
    all.insert(all.end(), words.begin(), words.end());
    return cli::runTool(all, scratch);
  };
  ASSERT_TRUE(cli::writeImage(path("a.jpg"), cli::patternImage(6, 5, 3)));
  ASSERT_TRUE(cli::writeImage(path("d.tga"), cli::patternImage(6, 5, 3)));
  // The TIFF input is produced by the tool itself, which makes this call a check of TIFF output
  // too.
  ASSERT_EQ(0, run({"input.png", "-o", "c.tif"}).exitCode);
  const std::vector<std::string> inputs = {"a.jpg", "input.png", "c.tif", "d.tga"};
  // Recognises a format by its first two bytes and not by its extension, so a file with the wrong
  // contents is caught. A missing or shorter file gives an empty text, which equals none of the
  // expected values.
  auto magicOf = [&](const std::string& file) {
    const std::vector<uint8_t> bytes = cli::fileBytes(path(file));
    return bytes.size() < 2 ? std::string() : std::string(bytes.begin(), bytes.begin() + 2);
  };
  // The output path has to be the second word of the options, because the failure message below
  // uses it to name the case.
  struct Case {
    std::vector<std::string> options;
    std::vector<std::pair<std::string, std::string>> written;  // file, its first two bytes
  };
  // The expected starts are FF D8 for JPEG, 89 P for PNG, II for a little-endian TIFF and BM for
  // BMP. In the last row "JPEG" is accepted in capitals and {ext} becomes jpg, so a name using it
  // twice gives input.jpg.jpg.
  const Case cases[] = {
      {{"-o", "kept/"},
       {{"kept\\a.jpg", "\xFF\xD8"}, {"kept\\input.png", "\x89P"}, {"kept\\c.tif", "II"}, {"kept\\d.png", "\x89P"}}},
      {{"-o", "bmp", "--format", "bmp"}, {{"bmp\\a.bmp", "BM"}, {"bmp\\input.bmp", "BM"}, {"bmp\\d.bmp", "BM"}}},
      {{"-o", "named/", "--name", "{stem}-inverted.{ext}"},
       {{"named\\a-inverted.jpg", "\xFF\xD8"}, {"named\\c-inverted.tif", "II"}, {"named\\d-inverted.png", "\x89P"}}},
      {{"-o", "jpeg/", "--format", "JPEG", "--name", "{stem}.{ext}.{ext}"}, {{"jpeg\\input.jpg.jpg", "\xFF\xD8"}}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = c.options;
    words.insert(words.end(), inputs.begin(), inputs.end());
    const cli::Outcome outcome = run(words);
    ASSERT_EQ(0, outcome.exitCode) << c.options[1] << ": " << outcome.err;
    for (const auto& [file, magic] : c.written) EXPECT_EQ(magic, magicOf(file)) << file;
  }
  // Four inputs and four files: nothing temporary and no second copy of the TGA under its old
  // extension.
  EXPECT_EQ(4u, cli::folderEntries(path("kept")).size());

  // An existing output with --no-overwrite: refused before any image is filtered, nothing changed.
  ASSERT_TRUE(cli::writeBytes(path("kept\\c.tif"), {'o', 'l', 'd'}));
  // Keeps the bytes of a.jpg and removes the file, so the first input has no output in its way
  // while later ones do. If the tool checked and filtered image by image, a.jpg would be back
  // after the refusal.
  const std::vector<uint8_t> jpeg = cli::fileBytes(path("kept\\a.jpg"));
  ASSERT_TRUE(DeleteFileA(path("kept\\a.jpg").c_str()));
  // The option has to stay at position 2, where it is exchanged for --overwrite further down.
  std::vector<std::string> again = {"-o", "kept/", "--no-overwrite"};
  again.insert(again.end(), inputs.begin(), inputs.end());
  const cli::Outcome refused = run(again);
  EXPECT_EQ(1, refused.exitCode);
  // The first input in order whose output exists is named.
  EXPECT_EQ(0u, refused.err.find("apply-filter: " + path("kept\\input.png") + ": exists, and --no-overwrite keeps it"))
      << refused.err;
  EXPECT_EQ(std::vector<uint8_t>({'o', 'l', 'd'}), cli::fileBytes(path("kept\\c.tif")));
  EXPECT_TRUE(cli::fileBytes(path("kept\\a.jpg")).empty()) << "an image was filtered before the refusal";
  again[2] = "--overwrite";
  ASSERT_EQ(0, run(again).exitCode);
  EXPECT_EQ("II", magicOf("kept\\c.tif"));
  // The file made again equals the one saved before it was deleted, so the same input gives the
  // same JPEG in both runs.
  EXPECT_EQ(jpeg, cli::fileBytes(path("kept\\a.jpg")));

  // Wrong uses, refused as command-line mistakes.
  for (const std::vector<std::string>& wrong :
       std::vector<std::vector<std::string>>{{"-o", "x.png", "--format", "jpg", "input.png"},
                                             {"-o", "x.png", "--name", "{stem}.png", "input.png"},
                                             {"-o", "y/", "--format", "gif", "input.png"},
                                             {"-o", "y/", "--name", "sub/{stem}.png", "input.png"},
                                             {"-o", "y/", "--name", "fixed.png", "input.png"}}) {
    // Exit code 2 is for the command line, so these are refused for their words: --format or
    // --name with a single output file, a format that cannot be written, a name with a folder in
    // it, and a fixed name, which is refused even for a single input.
    const cli::Outcome outcome = run(wrong);
    EXPECT_EQ(2, outcome.exitCode) << wrong[2] << " " << wrong[3] << ": " << outcome.err;
  }
  EXPECT_TRUE(cli::fileBytes(path("x.png")).empty());
}

// Saves the state during one run and uses it alone in another. Sepia is used because it finishes
// without a dialog, which nobody would answer here.
TEST_F(ApplyFilter, SavedStateAppliesTheSameFilterLater) {
  const std::string second = path("second.png");
  ASSERT_TRUE(cli::writeImage(second, cli::patternImage(3, 8, 3)));
  const std::string state = path("sepia.state");
  const Outcome first = cli::runTool({"run", "--plugins", testsupport::samplePluginFolder(), "--filter", "Sepia",
                                      "--save-state", state, input, second, "--out", path("first-run")});
  ASSERT_EQ(0, first.exitCode) << first.err;
  const std::vector<uint8_t> blob = cli::fileBytes(state);
  // Protects the next line, which reads the first four bytes.
  ASSERT_GE(blob.size(), 20u);
  // The lowest byte comes first. A state of 276 bytes starts with 14 01 00 00, as 20 + 1 x 256 is
  // 276.
  EXPECT_EQ(blob.size(), static_cast<size_t>(blob[0] | blob[1] << 8 | blob[2] << 16 | blob[3] << 24));

  // No --filter is given: the state has to supply the filter as well as its settings.
  const Outcome later = cli::runTool({"run", "--plugins", testsupport::samplePluginFolder(), "--state", state, input,
                                      second, "--out", path("later-run")});
  ASSERT_EQ(0, later.exitCode) << later.err;
  for (const char* name : {"input.png", "second.png"}) {
    const std::vector<uint8_t> expected = cli::fileBytes(path(std::string("first-run\\") + name));
    // A missing file is read as no bytes, so without this two missing outputs would compare as
    // equal.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected, cli::fileBytes(path(std::string("later-run\\") + name))) << name;
  }
  // Two runs that both passed the input through unchanged would agree with each other, so the
  // result is also compared with the input.
  EXPECT_NE(cli::fileBytes(input), cli::fileBytes(path("later-run\\input.png")));
}

// ---- the state command ----

namespace {
// The tool's output with the console's CR LF line ends as plain LF.
std::string lines(std::string text) {
  // Removes each CR, wherever it stands. That is enough here, since the expectations contain none.
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}
}  // namespace

// Sepia keeps its settings in a block of bytes that only the filter understands. The text form
// reports no descriptor, and the JSON form has a block entry and no parameters entry.
TEST_F(ApplyFilter, StateCommandShowsABlockOnlyState) {
  const std::string state = path("sepia-shown.state");
  ASSERT_EQ(0, cli::runTool({"run", "--plugins", testsupport::samplePluginFolder(), "--filter", "Sepia", "--save-state",
                             state, input, "--out", path("sepia-shown.png")})
                   .exitCode);
  Outcome text = cli::runTool({"state", state});
  ASSERT_EQ(0, text.exitCode) << text.err;
  text.out = lines(text.out);
  EXPECT_EQ(0u, text.out.find("filter:      Sepia\n")) << text.out;
  EXPECT_NE(std::string::npos, text.out.find("module:      " + testsupport::samplePluginFolder())) << text.out;
  EXPECT_NE(std::string::npos, text.out.find("\ndescriptor:  none\n")) << text.out;
  Outcome json = cli::runTool({"state", state, "--json"});
  ASSERT_EQ(0, json.exitCode) << json.err;
  json.out = lines(json.out);
  // The ordered variant keeps members in the order they were printed. Output that is not valid
  // JSON makes parse throw, which fails the test.
  const auto preset = nlohmann::ordered_json::parse(json.out);
  EXPECT_EQ(1, preset["filterhost-preset"]) << json.out;
  EXPECT_EQ("Sepia", preset["filter"]["name"]) << json.out;
  // The JSON names the module by its file name alone, while the text form above shows its full
  // path.
  EXPECT_EQ("Sepia.8bf", preset["filter"]["module"]) << json.out;
  EXPECT_FALSE(preset.contains("parameters")) << json.out;
  EXPECT_TRUE(preset.contains("block")) << json.out;
}

// The fixture that keeps its settings only in scripting parameters writes one value of every
// kind (settings seed 0 in a fresh process) and a nested object.
TEST_F(ApplyFilter, StateCommandListsTheScriptingParametersWithTypesAndValues) {
  // The opposite of the state before: scripting parameters and no block, so their types and values
  // can be shown.
  const std::string state = path("keeper.state");
  const Outcome saved = cli::runTool({"run", "--plugins", testsupport::fixtureFolder("state"), "--filter",
                                      "Descriptor Keeper", "--save-state", state, input, "--out", path("keeper.png")});
  ASSERT_EQ(0, saved.exitCode) << saved.err;
  Outcome json = cli::runTool({"state", state, "--json"});
  ASSERT_EQ(0, json.exitCode) << json.err;
  json.out = lines(json.out);
  // The preset's entries, in the order the filter wrote them.
  const auto preset = nlohmann::ordered_json::parse(json.out);
  EXPECT_FALSE(preset.contains("block")) << json.out;
  // Both sides are parsed before comparing, so spacing does not matter but types and values do.
  // The count of 4000000000 does not fit a signed 32-bit integer, and the float must keep the full
  // precision of a double.
  const char* expected[] = {
      R"({"key":"kInt","type":"integer","value":-1000})",
      R"({"key":"kFlt","type":"float","value":0.3333333333333333})",
      R"({"key":"kUnt","type":"unitFloat","unit":"#Prc","value":12.5})",
      R"({"key":"kBoo","type":"boolean","value":false})",
      R"({"key":"kTxt","type":"text","value":"text 0"})",
      R"({"key":"kAls","type":"alias","value":"AChQeKDI8Bg="})",
      R"({"key":"kEnm","type":"enumerated","enum":"enmT","value":"val0"})",
      R"({"key":"kCls","type":"class","value":"cls0"})",
      R"({"key":"kCnt","type":"count","value":4000000000})",
      R"({"key":"kStr","type":"string","value":"pascal 0"})",
      nullptr,  // kRef: a reference of 276 bytes, checked below
      R"({"key":"kObj","type":"object","class":"nest","value":[{"key":"iTxt","type":"text","value":"inner 0"},{"key":"iInt","type":"integer","value":0}]})",
  };
  // The nullptr entry counts too, which keeps each position of the table in step with the filter's
  // order and makes the sizes comparable.
  ASSERT_EQ(std::size(expected), preset["parameters"].size()) << json.out;
  for (size_t i = 0; i < std::size(expected); ++i) {
    if (expected[i] != nullptr) {
      EXPECT_EQ(nlohmann::ordered_json::parse(expected[i]), preset["parameters"][i]) << json.out;
    }
  }
  EXPECT_EQ("kRef", preset["parameters"][10]["key"]);
  EXPECT_EQ("reference", preset["parameters"][10]["type"]);
  // Base64 turns each three bytes into four characters: 276 / 3 = 92 groups, and 92 x 4 = 368,
  // with no padding. Only the length is checked, not the contents.
  EXPECT_EQ(368u, preset["parameters"][10]["value"].get<std::string>().size());  // 276 bytes as base64
  Outcome text = cli::runTool({"state", state});
  ASSERT_EQ(0, text.exitCode) << text.err;
  text.out = lines(text.out);
  // Counts the top level only. The two values inside kObj are not part of the 12.
  EXPECT_NE(std::string::npos, text.out.find("descriptor:  12 keys\n")) << text.out;
  EXPECT_NE(std::string::npos, text.out.find("  kTxt  text  \"text 0\"\n")) << text.out;
  // Entries of a nested object are indented by six spaces instead of two, directly below the
  // object they belong to.
  EXPECT_NE(std::string::npos, text.out.find("  kObj  object of class nest\n      iTxt  text  \"inner 0\"\n"))
      << text.out;

  // A damaged extension is refused with its reason, by 'state' and by 'run'.
  std::vector<uint8_t> damaged = cli::fileBytes(state);
  // Shortens the descriptor at the end of the file. The size at the start has to be corrected as
  // well, or the state would be refused for its length before its parameters are looked at.
  damaged.pop_back();  // the descriptor ends a byte early; totalSize is told so
  const auto total = static_cast<uint32_t>(damaged.size());
  // Writes the new size with the lowest byte first, in the same layout that
  // SavedStateAppliesTheSameFilterLater reads.
  for (int i = 0; i < 4; ++i) damaged[static_cast<size_t>(i)] = static_cast<uint8_t>(total >> (8 * i));
  ASSERT_TRUE(cli::writeBytes(path("damaged.state"), damaged));
  const Outcome refused = cli::runTool({"state", path("damaged.state")});
  EXPECT_EQ(1, refused.exitCode);
  EXPECT_NE(std::string::npos,
            refused.err.find("damaged.state: not a saved filter state: its scripting parameters are damaged"))
      << refused.err;
}

TEST_F(ApplyFilter, StateCommandNeedsOneFileAndNothingElse) {
  // None of these state files exists. A file that cannot be opened would be an exit code of 1, so
  // the 2 shows that the words are refused before any file is touched.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"state"},
        {"state", "a.state", "b.state"},
        {"state", "a.state", "--plugins", testsupport::samplePluginFolder()},
        {"state", "a.state", "--verbose"}}) {
    EXPECT_EQ(2, cli::runTool(arguments).exitCode) << arguments.size();
  }
}

TEST_F(ApplyFilter, RelativeAndForwardSlashPathsFromTheCurrentFolder) {
  CreateDirectoryA(path("pictures").c_str(), nullptr);
  ASSERT_TRUE(cli::writeImage(path("pictures\\a.png"), cli::patternImage(4, 4, 3)));
  // The input has a forward slash, the output ends in one and so names a folder, and both are
  // relative to the scratch folder that the tool is started in. done does not exist yet and has to
  // be made.
  const Outcome outcome = cli::runTool({"run", "--plugins", testsupport::samplePluginFolder(), "--filter", "Greyscale",
                                        "pictures/a.png", "--out", "done/"},
                                       scratch);
  ASSERT_EQ(0, outcome.exitCode) << outcome.err;
  const Image result = cli::readImage(path("done\\a.png"));
  ASSERT_EQ(4, result.width);
  // 4 x 4 is 16 pixels. Equal red, green and blue show that the greyscale filter ran; the file
  // itself still has three channels, because the tool keeps the layout of its input.
  for (size_t pixel = 0; pixel < 16; ++pixel) {
    EXPECT_EQ(result.pixels[pixel * 3], result.pixels[pixel * 3 + 1]);
    EXPECT_EQ(result.pixels[pixel * 3], result.pixels[pixel * 3 + 2]);
  }
}

// Sides beyond the 32767 that the record's int16 fields can name: the sample filters take the
// 32-bit coordinate block up, so every pixel is filtered, the last rows and columns included.
TEST_F(ApplyFilter, ImagesWiderOrTallerThanInt16AreFiltered) {
  // One picture is beyond 32767 in width and the other in height, so each direction is tested by
  // itself. The other side stays tiny, which keeps them at 360000 and 198000 bytes of RGB.
  for (const auto& [width, height] : {std::pair{40000, 3}, std::pair{2, 33000}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    // The width alone tells the two files apart, so a further size with the same width would
    // overwrite one of them.
    const std::string in = path("big-" + std::to_string(width) + ".bmp");
    const std::string out = path("big-" + std::to_string(width) + "-out.bmp");
    ASSERT_TRUE(cli::writeImage(in, cli::patternImage(width, height, 3)));
    const Outcome outcome =
        cli::runTool({"run", "--plugins", testsupport::samplePluginFolder(), "--filter", "Invert", in, "--out", out});
    ASSERT_EQ(0, outcome.exitCode) << outcome.err;
    const Image source = cli::readImage(in);
    const Image result = cli::readImage(out);
    ASSERT_EQ(width, result.width);
    ASSERT_EQ(height, result.height);
    ASSERT_EQ(source.pixels.size(), result.pixels.size());
    // Goes through the whole picture: a coordinate cut to 16 bits would leave the far columns or
    // rows unfiltered while the start looks right.
    for (size_t b = 0; b < source.pixels.size(); ++b)
      ASSERT_EQ(255 - source.pixels[b], result.pixels[b]) << "byte " << b;
  }
}

TEST_F(ApplyFilter, SuccessReplacesAnExistingOutput) {
  const std::string out = path("out.bmp");
  ASSERT_TRUE(cli::writeBytes(out, sentinel));
  const Outcome outcome =
      cli::runTool({"run", "--plugins", testsupport::samplePluginFolder(), "--filter", "Invert", input, "--out", out});
  ASSERT_EQ(0, outcome.exitCode) << outcome.err;
  // The planted bytes are not an image, so reading a width of 5 shows that the new picture took
  // their place.
  EXPECT_EQ(5, cli::readImage(out).width);
  EXPECT_FALSE(leftPartialFiles(scratch));
}

TEST_F(ApplyFilter, IndexChoosesAmongEqualNames) {
  const std::string twins = testsupport::fixtureFolder("cli-twins");
  const Outcome listing = cli::runTool({"list", "--plugins", twins});
  ASSERT_EQ(0, listing.exitCode) << listing.err;
  EXPECT_NE(std::string::npos, listing.out.find("Copies"));
  // Name and index are given together. The name fits both filters, and the index settles which one
  // is meant.
  for (const char* index : {"0", "1"}) {
    const Outcome outcome = cli::runTool({"run", "--plugins", twins, "--filter", "Invert", "--index", index, input,
                                          "--out", path(std::string("twin-") + index + ".png")});
    EXPECT_EQ(0, outcome.exitCode) << outcome.err;
  }
}

// The library is loaded at its first call, not by the system's loader: a copy of the tool without
// it beside it still says, in one line, what is missing, and writes nothing; --help needs no
// library at all.
TEST_F(ApplyFilter, ToolWithoutItsLibrarySaysSoInOneLine) {
  // The tool is copied into a folder of its own, because Windows looks for a library beside the
  // program first.
  const std::string lonely = path("lonely");
  ASSERT_TRUE(CreateDirectoryW(cli::widen(lonely).c_str(), nullptr));
  const std::string copy = lonely + "\\apply-filter.exe";
  // The last argument makes the copy fail if the file is already there, so an older copy cannot be
  // tested by mistake.
  ASSERT_TRUE(
      CopyFileW(cli::widen(testsupport::binFolder() + "\\apply-filter.exe").c_str(), cli::widen(copy).c_str(), TRUE));
  const cli::Outcome help = cli::runProgram(copy, {"--help"});
  EXPECT_EQ(0, help.exitCode) << help.err;
  EXPECT_EQ(0u, help.out.find("usage:")) << help.out;
  // Two commands that need the library for different reasons: --version prints the version of
  // filterhost.dll, and run needs it to filter. Neither may fall back on anything else.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--version"},
                                                    {"run", "--plugins", testsupport::samplePluginFolder(), "--filter",
                                                     "Invert", input, "--out", path("out.png")}}) {
    const cli::Outcome outcome = cli::runProgram(copy, arguments);
    EXPECT_EQ(1, outcome.exitCode) << arguments[0];
    // The match stops before the error number, which comes from Windows.
    EXPECT_EQ(0u, outcome.err.find("apply-filter: cannot load filterhost.dll (error ")) << outcome.err;
    EXPECT_EQ(1, std::count(outcome.err.begin(), outcome.err.end(), '\n')) << outcome.err;
  }
  EXPECT_TRUE(cli::fileBytes(path("out.png")).empty());
}

TEST_F(ApplyFilter, ListShowsIndexNameCategoryAndModule) {
  const Outcome outcome = cli::runTool({"list", "--plugins", testsupport::samplePluginFolder()});
  ASSERT_EQ(0, outcome.exitCode) << outcome.err;
  // The heading and the four sample filters.
  EXPECT_EQ(5, lineCount(outcome.out)) << outcome.out;
  EXPECT_TRUE(std::regex_search(outcome.out, std::regex(R"(^index +name +category +bits +module\r?\n)")));
  // The numbers in this column are the ones that --index takes, so the order of the rows is part
  // of what users rely on. Two spaces after the index and before the module path are fixed; the
  // other gaps may grow with the column widths.
  const char* rows[] = {
      R"(\n +0  Colour Balance\.\.\. +Sample Adjustments +64  .*\\plugins\\ColourBalance\.8bf\r?\n)",
      R"(\n +1  Greyscale +Sample Filters +64  .*\\plugins\\Greyscale\.8bf\r?\n)",
      R"(\n +2  Invert +Sample Filters +64  .*\\plugins\\Invert\.8bf\r?\n)",
      R"(\n +3  Sepia +Sample Filters +64  .*\\plugins\\Sepia\.8bf\r?\n)",
  };
  for (const char* row : rows) EXPECT_TRUE(std::regex_search(outcome.out, std::regex(row))) << row;
}

// --verbose adds every file that offers no filter with its reason; --recursive takes sub-folders.
TEST_F(ApplyFilter, ListVerboseSaysWhyFilesAreNotListed) {
  // Holds one filter at the top, one in a sub-folder, and two files with the plug-in extension
  // that are no plug-ins, each for a different reason.
  const std::string folder = path("mixed");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((folder + "\\deeper").c_str(), nullptr));
  ASSERT_TRUE(testsupport::copyFile(testsupport::samplePluginFolder() + "\\Invert.8bf", folder + "\\Invert.8bf"));
  ASSERT_TRUE(testsupport::copyFile(testsupport::samplePluginFolder() + "\\Sepia.8bf", folder + "\\deeper\\Sepia.8bf"));
  // Does not start with MZ, so it is turned away as no module at all.
  ASSERT_TRUE(cli::writeBytes(folder + "\\notes.8bf", {'h', 'e', 'l', 'l', 'o'}));
  // A genuine Windows program under a plug-in's extension. It gets past the check for a module and
  // is refused for having no property list.
  ASSERT_TRUE(testsupport::copyFile(testsupport::binFolder() + "\\apply-filter.exe", folder + "\\tool.8bf"));

  const Outcome plain = cli::runTool({"list", "--plugins", folder});
  ASSERT_EQ(0, plain.exitCode) << plain.err;
  EXPECT_EQ(2, lineCount(plain.out)) << plain.out;  // the heading and Invert

  // The count is 2 because Sepia in the sub-folder is not looked at without --recursive; it is
  // neither listed nor reported.
  const Outcome verbose = cli::runTool({"list", "--plugins", folder, "--verbose"});
  ASSERT_EQ(0, verbose.exitCode) << verbose.err;
  EXPECT_TRUE(std::regex_search(verbose.out, std::regex(R"(\nnot listed: 2 files\r?\n)"))) << verbose.out;
  EXPECT_TRUE(
      std::regex_search(verbose.out, std::regex(R"(\n  .*\\mixed\\notes\.8bf: not a module \(no MZ header\)\r?\n)")))
      << verbose.out;
  EXPECT_TRUE(std::regex_search(verbose.out, std::regex(R"(\n  .*\\mixed\\tool\.8bf: no property list\r?\n)")))
      << verbose.out;

  // Invert keeps index 0 and the filter from the sub-folder follows as 1, so --recursive can
  // change which filter an index means.
  const Outcome recursive = cli::runTool({"list", "--plugins", folder, "--recursive"});
  ASSERT_EQ(0, recursive.exitCode) << recursive.err;
  EXPECT_TRUE(std::regex_search(recursive.out,
                                std::regex(R"(\n +1  Sepia +Sample Filters +.*\\mixed\\deeper\\Sepia\.8bf\r?\n)")))
      << recursive.out;

  // A folder with no filter at all: list --verbose still answers; other commands point at it.
  ASSERT_TRUE(DeleteFileA((folder + "\\Invert.8bf").c_str()));
  // With --verbose an empty result is still an answer, so the exit code is 0. The same folder
  // without it is an error, and the message then mentions the option.
  const Outcome none = cli::runTool({"list", "--plugins", folder, "--verbose"});
  EXPECT_EQ(0, none.exitCode) << none.err;
  EXPECT_NE(std::string::npos, none.out.find("not listed: 2 files")) << none.out;
  const Outcome refused = cli::runTool({"list", "--plugins", folder});
  EXPECT_EQ(1, refused.exitCode);
  EXPECT_NE(std::string::npos,
            refused.err.find("no filters found (2 files were not listed; 'list --verbose' says why)"))
      << refused.err;
  // --verbose belongs to list. The exit code is 2 and not 1 because the option is refused before
  // the folder, which has no filters by now, is looked at.
  EXPECT_EQ(2,
            cli::runTool({"run", "--plugins", folder, "--verbose", "--filter", "Invert", input, "--out", path("o.png")})
                .exitCode);
}

}  // namespace

// ---- the colours the filter is given ----

// The fixture paints its top half in the foreground colour and its bottom half in the
// background colour: the options reach the record, in this process and in a worker, and
// without them the foreground is the image's centre pixel and the background white.
TEST_F(ApplyFilter, ForegroundAndBackgroundReachTheFilter) {
  const cli::Image picture = cli::patternImage(4, 4, 3);
  ASSERT_TRUE(cli::writeImage(input, picture));
  // The pixel in column 2 of row 2, which is width / 2 and height / 2 for this 4 by 4 picture. Its
  // first byte is at (2 x 4 + 2) x 3 = 30. The pointer stays valid because picture is const and
  // outlives the cases.
  const uint8_t* centre = &picture.pixels[(2 * 4 + 2) * 3];
  // top is the expected foreground and bottom the expected background. Cases without a foreground
  // option take theirs from the centre pixel, so they follow the test picture if it changes.
  struct Case {
    const char* label;
    std::vector<std::string> options;
    uint8_t top[3];
    uint8_t bottom[3];
  } cases[] = {
      {"both set", {"--foreground", "#102030", "--background=#a0B0c0"}, {0x10, 0x20, 0x30}, {0xA0, 0xB0, 0xC0}},
      {"both set, in a worker",
       {"--isolate", "--foreground", "#FFFFFF", "--background", "#000000"},
       {0xFF, 0xFF, 0xFF},
       {0, 0, 0}},
      {"background only", {"--background", "#010203"}, {centre[0], centre[1], centre[2]}, {1, 2, 3}},
      {"neither", {}, {centre[0], centre[1], centre[2]}, {0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string out = path("painted.png");
    // The cases share one output name. Removing the file first means that a run which writes
    // nothing cannot pass on the picture of the case before it.
    DeleteFileA(out.c_str());
    std::vector<std::string> words = {"run",
                                      "--plugins",
                                      testsupport::fixtureFolder("cli-paint-colours"),
                                      "--filter",
                                      "Paint Colours",
                                      input,
                                      "--out",
                                      out,
                                      "--quiet"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    const cli::Outcome outcome = cli::runTool(words);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    const cli::Image painted = cli::readImageAs(out, 3);
    ASSERT_EQ(painted.pixels.size(), 4u * 4u * 3u);
    for (int y = 0; y < 4; ++y) {
      // Rows 0 and 1 are the top half and rows 2 and 3 the bottom half. Checking each pixel also
      // shows that the two colours were not exchanged.
      const uint8_t* expected = y < 2 ? c.top : c.bottom;
      for (int x = 0; x < 4; ++x) {
        for (int channel = 0; channel < 3; ++channel) {
          ASSERT_EQ(painted.pixels[(y * 4 + x) * 3 + channel], expected[channel])
              << "row " << y << " column " << x << " channel " << channel;
        }
      }
    }
  }
}

// ---- modules with managed (.NET) code ----

// Loading one starts the .NET runtime, whose failure would end the tool: it is listed as such,
// the catalog says so, and it runs in a worker even without --isolate, so that its crash is
// one line and exit 1 while the tool itself goes on to the next image.
TEST_F(ApplyFilter, ManagedModuleIsListedAsSuchAndItsCrashInAWorkerIsOneLine) {
  const std::string folder = testsupport::fixtureFolder("cli-managed");
  const Outcome listing = cli::runTool({"list", "--plugins", folder});
  ASSERT_EQ(listing.exitCode, 0) << listing.err;
  // The column is wide enough for "64 .NET": seven characters and two spaces make nine, so "bits"
  // is followed by five spaces. The CR LF is spelled out because this test does not pass the
  // output through lines().
  EXPECT_NE(listing.out.find("bits     module\r\n"), std::string::npos) << listing.out;
  EXPECT_NE(listing.out.find("Managed Faults  Test Filters  64 .NET  "), std::string::npos) << listing.out;

  // Asks the library directly, in the test's own process, for what the listing shows. The same
  // host is used for two folders, so the first catalog is unloaded before the second is loaded,
  // and the host is destroyed last.
  filterhost_host* host = filterhost_create();
  ASSERT_NE(host, nullptr);
  filterhost_load_filters(host, folder.c_str());
  ASSERT_EQ(filterhost_filter_count(host), 1);
  EXPECT_EQ(filterhost_filter_is_managed_at(host, 0), 1);
  EXPECT_EQ(filterhost_filter_address_bits_at(host, 0), 64);
  // The catalog has one filter, so index 1 is outside it. The answer must be 0 and not a failure.
  EXPECT_EQ(filterhost_filter_is_managed_at(host, 1), 0);
  filterhost_unload_filters(host);
  filterhost_load_filters(host, testsupport::samplePluginFolder().c_str());
  ASSERT_GT(filterhost_filter_count(host), 0);
  // The sample filters are native, so the flag must not be left over from the folder loaded
  // before.
  EXPECT_EQ(filterhost_filter_is_managed_at(host, 0), 0);
  filterhost_unload_filters(host);
  filterhost_destroy(host);

  ASSERT_TRUE(cli::writeImage(path("second.png"), cli::patternImage(3, 3, 3)));
  // The trailing backslash makes the output a folder, as two inputs need. --isolate is left out on
  // purpose: the module has to be sent to a worker without being asked.
  const Outcome outcome = cli::runTool({"run", "--plugins", folder, "--filter", "Managed Faults", input,
                                        path("second.png"), "--out", path("out") + "\\", "--quiet"});
  EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
  // The file name and the details of the fault are left open, but neither part can run over a line
  // end, so a match is one whole line. In this ordinary literal the backslashes before the
  // parentheses are doubled.
  const std::regex crashLine(
      "apply-filter: [^\r\n]*: filter 'Managed Faults' crashed \\(access violation [^\r\n]*in its worker "
      "process\\); nothing was written\r\n");
  std::sregex_iterator lines(outcome.err.begin(), outcome.err.end(), crashLine);
  EXPECT_GE(std::distance(lines, std::sregex_iterator()), 1) << outcome.err;
  // A crash must not be worded as a cancel, which has an exit code of its own.
  EXPECT_EQ(outcome.err.find("cancel"), std::string::npos) << outcome.err;
}

// An abort in a filter ends the process it runs in with the C runtime's code 3, which is the
// tool's code for a cancel: in the tool's own process it is a failure in one line instead, and
// in a worker (the isolated runs of this case) one line about the worker, both exit 1.
TEST_F(ApplyFilter, AnAbortIsAFailureInOneLineNeverACancel) {
  char isolation[32] = {};
  // The suite can also be run with isolation switched on from outside by this variable.
  // GetEnvironmentVariableA returns 0 when it is not set, and the filter is then expected to run
  // in the tool's own process.
  const bool inWorker = GetEnvironmentVariableA("FILTERHOST_ISOLATION", isolation, sizeof isolation) > 0 &&
                        std::string(isolation) == "out-of-process";
  const Outcome outcome = cli::runTool({"run", "--plugins", testsupport::fixtureFolder("cli-aborts"), "--filter",
                                        "Aborts", input, "--out", path("aborted.png"), "--quiet"});
  EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
  // In a worker the tool survives and can name the filter and the worker's exit code, 3. In its
  // own process the C runtime is already ending it, so the line can give only the general cause.
  const std::string expected =
      inWorker ? "filter 'Aborts' failed: the worker process exited (exit code 3); nothing was written\r\n"
               : "apply-filter: the process ended unexpectedly (abort in a filter or the C runtime)\r\n";
  // Searched anywhere in stderr, since the worker's message starts further into its line. The next
  // check then makes sure that this line is the only one.
  EXPECT_NE(outcome.err.find(expected), std::string::npos) << outcome.err;
  EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
  EXPECT_TRUE(cli::fileBytes(path("aborted.png")).empty());
}
