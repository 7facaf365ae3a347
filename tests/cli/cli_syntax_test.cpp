// apply-filter's command line as a table: every option form, repeated options, wildcards,
// @listfiles and --version, each with the exit code, the first line printed and the files made.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/CliProcess.h"
#include "filterhost/filterhost_c.h"
#include "support/TestSupport.h"

namespace {

// One command line and what it must produce. The rows are plain data, so a new behaviour of the
// parser is covered by adding a row; ExitCodeFirstLineAndFiles holds the checks that all rows
// share.
struct SyntaxCase {
  // Becomes the last part of the test's name, so googletest needs it to be unique in the table and
  // made of letters, digits and underscores only.
  const char* label;
  // The words after the program name; <plugins> stands for the sample filters' folder. Each
  // run starts in a fresh scratch folder holding in.png, pics\a.png, pics\b.png, pics\c.bmp,
  // pics\d.png\ (a folder), list.txt (BOM, CR LF, blank lines, a wildcard) and empty.txt.
  std::vector<std::string> words;
  // Also decides which stream is checked: 0 compares stdout, anything else compares stderr and
  // requires stdout to be empty. In this table 2 is a mistake in the words themselves, and 1 is a
  // well-formed command whose input cannot be found.
  int exitCode;
  // May hold <scratch>, which the test replaces, because the folder is known only at run time.
  // Text after this prefix is not compared, so a row can leave out parts such as the output path
  // or the time taken.
  const char* firstLine;          // the start of the first line of stderr (on failure) or stdout
  // A file counts as made only if it has at least one byte. The list need not be complete:
  // ListFileBesideTypedInputs expects four images but names two.
  std::vector<std::string> made;  // files that must exist afterwards, relative to the scratch folder
};

// The number after the slash in "[1/n]" is part of the expectation, as it shows how many inputs
// the words expanded to. Typing pics/c.bmp beside @list.txt gives 1 + 3 = 4, with the typed file
// first because it stands first.
const SyntaxCase syntaxCases[] = {
    // ---- option forms ----
    {"LongOptionsWithEquals",
     {"run", "--plugins=<plugins>", "--filter=Invert", "in.png", "--out=x.png"},
     0,
     "[1/1] in.png -> ",
     {"x.png"}},
    {"LongOptionsWithSpaces",
     {"run", "--plugins", "<plugins>", "--filter", "Invert", "in.png", "--out", "x.png"},
     0,
     "[1/1] in.png -> ",
     {"x.png"}},
    {"ShortOptions",
     {"run", "-p", "<plugins>", "-f", "Sepia", "in.png", "-o", "x.bmp"},
     0,
     "[1/1] in.png -> ",
     {"x.bmp"}},
    {"ShortOptionsWithTheValueAttached",
     {"run", "-p<plugins>", "-fInvert", "-ox.png", "in.png"},
     0,
     "[1/1] in.png -> ",
     {"x.png"}},
    {"ShortIndex", {"run", "-p", "<plugins>", "-i", "2", "in.png", "-o", "x.png"}, 0, "[1/1] in.png -> ", {"x.png"}},
    {"OptionsAfterInputs",
     {"run", "in.png", "-o", "x.png", "-p", "<plugins>", "-f", "Invert"},
     0,
     "[1/1] in.png -> ",
     {"x.png"}},
    {"InputAfterDoubleDashMayStartWithADash",
     {"run", "-p", "<plugins>", "-f", "Invert", "-o", "y.png", "--", "-x.png"},
     0,
     "[1/1] -x.png -> ",
     {"y.png"}},
    {"ListWithShortPlugins", {"list", "-p", "<plugins>"}, 0, "index", {}},
    // ---- refusals of the syntax: exit code 2 ----
    {"OutTwice",
     {"run", "-p", "<plugins>", "-f", "Invert", "in.png", "--out", "x.png", "-o", "y.png"},
     2,
     "apply-filter: --out given more than once (see apply-filter --help)",
     {}},
    {"FilterTwice",
     {"run", "-p", "<plugins>", "-f", "Invert", "--filter=Sepia", "in.png", "-o", "x.png"},
     2,
     "apply-filter: --filter given more than once",
     {}},
    {"PluginsTwice",
     {"list", "--plugins", "<plugins>", "--plugins", "<plugins>"},
     2,
     "apply-filter: --plugins given more than once",
     {}},
    {"StateTwice",
     {"run", "-p", "<plugins>", "--state", "a", "--state=b", "in.png", "-o", "x.png"},
     2,
     "apply-filter: --state given more than once",
     {}},
    {"ForegroundWithoutItsHash",
     {"run", "-p", "<plugins>", "-f", "Invert", "--foreground", "102030", "in.png", "-o", "x.png"},
     2,
     "apply-filter: --foreground needs a colour #RRGGBB, not '102030'",
     {}},
    {"BackgroundNotHexadecimal",
     {"run", "-p", "<plugins>", "-f", "Invert", "--background=#12345G", "in.png", "-o", "x.png"},
     2,
     "apply-filter: --background needs a colour #RRGGBB, not '#12345G'",
     {}},
    {"ForegroundTooShort",
     {"select", "-p", "<plugins>", "--foreground", "#fff", "in.png", "-o", "x.png"},
     2,
     "apply-filter: --foreground needs a colour #RRGGBB, not '#fff'",
     {}},
    {"ColoursDoNotGoWithList",
     {"list", "-p", "<plugins>", "--background", "#FFFFFF"},
     2,
     "apply-filter: unknown option '--background'",
     {}},
    {"ColoursInBothCases",
     {"run", "-p", "<plugins>", "-f", "Invert", "--foreground", "#a0B0c0", "--background=#000000", "in.png", "-o",
      "x.png"},
     0,
     "[1/1] in.png -> ",
     {"x.png"}},
    {"OptionWithoutItsValue",
     {"run", "-p", "<plugins>", "-f", "Invert", "in.png", "--out"},
     2,
     "apply-filter: --out needs a value",
     {}},
    {"UnknownShortOption",
     {"run", "-p", "<plugins>", "-f", "Invert", "-z", "in.png", "-o", "x.png"},
     2,
     "apply-filter: unknown option '-z'",
     {}},
    {"OptionOfAnotherCommand",
     {"select", "-p", "<plugins>", "-f", "Invert", "in.png", "-o", "x.png"},
     2,
     "apply-filter: unknown option '-f'",
     {}},
    {"InputToList", {"list", "-p", "<plugins>", "in.png"}, 2, "apply-filter: unexpected argument 'in.png'", {}},
    {"IndexNotANumber",
     {"run", "-p", "<plugins>", "-i", "two", "in.png", "-o", "x.png"},
     2,
     "apply-filter: --index needs a number from 0 up, not 'two'",
     {}},
    {"JobsZero",
     {"run", "-p", "<plugins>", "-f", "Invert", "-j", "0", "in.png", "-o", "x.png"},
     2,
     "apply-filter: --jobs needs a number from 1 to 64, not '0'",
     {}},
    {"SelectWithTwoInputs",
     {"select", "-p", "<plugins>", "pics/*.png", "-o", "x.png"},
     2,
     "apply-filter: 'select' takes one input image",
     {}},
    // ---- wildcards, expanded by the tool as Windows tools do ----
    {"StarInTheFileName",
     {"run", "-p", "<plugins>", "-f", "Invert", "pics/*.png", "-o", "out/"},
     0,
     "[1/2] pics/a.png -> ",
     {"out\\a.png", "out\\b.png"}},
    {"QuestionMarkAndUpperCase",
     {"run", "-p", "<plugins>", "-f", "Invert", "pics\\?.BMP", "-o", "out/"},
     0,
     "[1/1] pics\\c.bmp -> ",
     {"out\\c.bmp"}},
    {"WildcardMatchingNothing",
     {"run", "-p", "<plugins>", "-f", "Invert", "pics/*.tga", "-o", "out/"},
     1,
     "apply-filter: pics/*.tga: no file matches",
     {}},
    // ---- @listfile ----
    {"ListFile",
     {"run", "-p", "<plugins>", "-f", "Invert", "@list.txt", "-o", "out/"},
     0,
     "[1/3] in.png -> ",
     {"out\\in.png", "out\\a.png", "out\\b.png"}},
    {"ListFileBesideTypedInputs",
     {"run", "-p", "<plugins>", "-f", "Invert", "pics/c.bmp", "@list.txt", "-o", "out/"},
     0,
     "[1/4] pics/c.bmp -> ",
     {"out\\c.bmp", "out\\in.png"}},
    {"MissingListFile",
     {"run", "-p", "<plugins>", "-f", "Invert", "@none.txt", "-o", "out/"},
     1,
     "apply-filter: <scratch>\\none.txt: cannot open: file not found",
     {}},
    {"EmptyListFile",
     {"run", "-p", "<plugins>", "-f", "Invert", "@empty.txt", "-o", "out/"},
     1,
     "apply-filter: empty.txt: the list file names no input",
     {}},
    // ---- --version and help ----
    {"Version",
     {"--version"},
     0,
     "apply-filter " FILTERHOST_VERSION_STRING " (filterhost.dll " FILTERHOST_VERSION_STRING ")",
     {}},
    {"VersionWithMore", {"--version", "list"}, 2, "apply-filter: --version takes no other argument", {}},
    {"HelpOfACommand", {"run", "--help"}, 0, "usage:", {}},
    {"NoArguments", {}, 0, "usage:", {}},
};

// Replaces each occurrence in place. The position moves past the inserted text, so a replacement
// that itself contains the searched text is not expanded again. The searched text must not be
// empty: it would be found at each position and the loop would not end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
}

// googletest builds a new fixture object for each row and runs SetUp on it, so a file written by
// one row cannot satisfy the checks of another.
class CommandLineSyntax : public ::testing::TestWithParam<SyntaxCase> {
 protected:
  // The files here and the expectations in the table depend on each other: one more .png in pics
  // changes the "[1/n]" counts of the wildcard and list file rows. A failed ASSERT in SetUp keeps
  // the test body from running.
  void SetUp() override {
    scratch = testsupport::scratchFolder("cli-syntax");
    ASSERT_TRUE(cli::writeImage(scratch + "\\in.png", cli::patternImage(3, 2, 3)));
    ASSERT_TRUE(CreateDirectoryA((scratch + "\\pics").c_str(), nullptr));
    // A folder whose name matches *.png. The wildcard must pass over it: StarInTheFileName expects
    // two images, a.png and b.png, and not three.
    ASSERT_TRUE(CreateDirectoryA((scratch + "\\pics\\d.png").c_str(), nullptr));
    for (const char* name : {"a.png", "b.png", "c.bmp"})
      ASSERT_TRUE(cli::writeImage(scratch + "\\pics\\" + name, cli::patternImage(2, 2, 3)));
    // Typed on its own, this name would be read as an option; the row with "--" checks that it can
    // still be given as an input.
    ASSERT_TRUE(cli::writeImage(scratch + "\\-x.png", cli::patternImage(2, 2, 3)));
    // The lines are in.png, an empty one, one of three spaces, and a wildcard that gives a.png and
    // b.png: three inputs in all. In the literal, the escape \xBF ends at the "i" because that is
    // no hexadecimal digit; a first name starting with a to f or a digit would be swallowed by the
    // escape.
    const std::string list = "\xEF\xBB\xBFin.png\r\n\r\n   \r\npics/*.png\r\n";
    ASSERT_TRUE(cli::writeBytes(scratch + "\\list.txt", std::vector<uint8_t>(list.begin(), list.end())));
    // Not a file of zero bytes: it opens and has a line, but the line is blank, so the error is
    // about the contents and not about opening the file.
    ASSERT_TRUE(cli::writeBytes(scratch + "\\empty.txt", {'\r', '\n'}));
  }
  std::string scratch;
};

// Runs one row with the scratch folder as the current folder, which is why the table can use
// relative names such as in.png and out/.
TEST_P(CommandLineSyntax, ExitCodeFirstLineAndFiles) {
  const SyntaxCase& c = GetParam();
  std::vector<std::string> words = c.words;
  // Replaces inside the word, not just whole words, because the folder also appears attached to
  // its option, as in --plugins=<plugins> and -p<plugins>. The copy of the words is needed since
  // the row itself is const.
  for (std::string& word : words) replaceAll(word, "<plugins>", testsupport::samplePluginFolder());
  const cli::Outcome outcome = cli::runTool(words, scratch);

  EXPECT_EQ(c.exitCode, outcome.exitCode) << outcome.err;
  const std::string& printed = c.exitCode == 0 ? outcome.out : outcome.err;
  std::string expected = c.firstLine;
  replaceAll(expected, "<scratch>", scratch);
  // Position 0 means that the output starts with the expected text. Text that is missing gives
  // npos, which fails the same comparison.
  EXPECT_EQ(0u, printed.find(expected)) << "printed: " << printed << "\nexpected: " << expected;
  if (c.exitCode != 0) {
    // A failing command must keep stdout empty, so that a script reading it gets no partial
    // result, and must print exactly one line end on stderr.
    EXPECT_EQ("", outcome.out);
    EXPECT_EQ(1, std::count(outcome.err.begin(), outcome.err.end(), '\n')) << outcome.err;
  }
  for (const std::string& name : c.made)
    EXPECT_FALSE(cli::fileBytes(scratch + "\\" + name).empty()) << name << " was not written";
  // These two checks know only the folder out and the file x.png. A new failing row should direct
  // its output to one of them, or a file it leaves behind goes unnoticed.
  if (c.exitCode != 0) {
    EXPECT_TRUE(cli::folderEntries(scratch + "\\out").empty()) << "a refused command made outputs";
    EXPECT_TRUE(cli::fileBytes(scratch + "\\x.png").empty());
  }
}

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SyntaxCase.
void PrintTo(const SyntaxCase& c, std::ostream* out) { *out << c.label; }

INSTANTIATE_TEST_SUITE_P(Table, CommandLineSyntax, ::testing::ValuesIn(syntaxCases),
                         [](const ::testing::TestParamInfo<SyntaxCase>& info) { return info.param.label; });

// Each command's --help names every option that command takes, with its value, and none of the
// others; the tool's own help names each command.
TEST(CommandHelp, EachCommandListsItsOwnOptions) {
  struct Case {
    const char* command;
    std::vector<std::string> listed;
    std::vector<std::string> absent;
  };
  // The two lists are matched differently. A listed option needs two spaces before it and one
  // after it, so its value name must be spelled as printed; an absent one is searched bare and may
  // not appear anywhere in the help, not even in a sentence.
  const Case cases[] = {
      {"list", {"-p, --plugins DIR", "--recursive", "--verbose"}, {"--out", "--jobs", "--quiet"}},
      {"run",
       {"-p, --plugins DIR", "-f, --filter NAME", "-i, --index N", "--state FILE", "--save-state FILE",
        "-o, --out PATH", "-j, --jobs N", "--isolate", "-q, --quiet", "-m, --mask FILE", "--quality N", "--recursive"},
       {"--verbose", "--json", "--jobs-from"}},
      {"select",
       {"--save-state FILE", "-o, --out PATH", "--isolate", "-q, --quiet", "-m, --mask FILE", "--quality N"},
       {"--filter", "--jobs", "  --state FILE"}},
      {"about", {"-p, --plugins DIR", "-f, --filter NAME", "-i, --index N"}, {"--out", "--quiet"}},
      {"state", {"--json"}, {"--plugins", "--out"}},
  };
  for (const Case& c : cases) {
    const cli::Outcome outcome = cli::runTool({c.command, "--help"});
    EXPECT_EQ(0, outcome.exitCode) << c.command;
    // The captured output keeps the CR LF line ends of Windows, so the expected text has to spell
    // them out.
    EXPECT_EQ(0u, outcome.out.find("usage:\r\n  apply-filter " + std::string(c.command) + " ")) << outcome.out;
    for (const std::string& option : c.listed)
      EXPECT_NE(std::string::npos, outcome.out.find("  " + option + " ")) << c.command << " lacks " << option;
    for (const std::string& option : c.absent)
      EXPECT_EQ(std::string::npos, outcome.out.find(option)) << c.command << " lists " << option;
  }
  const cli::Outcome tool = cli::runTool({"--help"});
  for (const char* command : {"list", "run", "select", "about", "state"})
    EXPECT_NE(std::string::npos, tool.out.find("\n  " + std::string(command) + " ")) << tool.out;
  EXPECT_EQ(std::string::npos, tool.out.find("batch-worker")) << "the hidden command is listed";
}

// Wildcard expansion keeps the batch in name order, whatever order the folder lists.
TEST(CommandLineWildcards, ExpandInNameOrder) {
  const std::string scratch = testsupport::scratchFolder("cli-wildcard-order");
  for (const char* name : {"c.png", "A.png", "b.png"})
    ASSERT_TRUE(cli::writeImage(scratch + "\\" + name, cli::patternImage(2, 2, 3)));
  const cli::Outcome outcome = cli::runTool(
      {"run", "-p", testsupport::samplePluginFolder(), "-f", "Invert", "-j", "1", "*.png", "-o", "out/"}, scratch);
  ASSERT_EQ(0, outcome.exitCode) << outcome.err;
  // The "] " ties the match to the input name right after the counter; without it the search could
  // also hit the output path later in a line.
  const size_t a = outcome.out.find("] A.png"), b = outcome.out.find("] b.png"), c = outcome.out.find("] c.png");
  // Checking c alone is enough. npos is the largest size_t, so if A.png or b.png were missing, its
  // position would not be less than the next one and a comparison below would fail.
  ASSERT_NE(std::string::npos, c) << outcome.out;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
}

}  // namespace
