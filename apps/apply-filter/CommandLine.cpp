// Parsing and checking apply-filter's arguments: the option syntax is CLI11's, which options each
// command takes and needs is checked here, so that every refusal names the option in words.
#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ToolError.h"

namespace {

// A whole number in [low, high], or a usage error naming the option.
int parseNumber(const std::string& text, const char* option, long low, long high, const char* what) {
  // strtol reports overflow only through errno and never clears it, so errno is zeroed first. With
  // the 32-bit long of Windows, 99999999999 comes back as 0x7FFFFFFF, which is inside the range of
  // --index, and only errno gives it away.
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  // Empty text needs its own test: strtol then returns 0 with end on the terminator, which would
  // pass as a valid 0. Text such as "12x" leaves end on the x and is refused.
  if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high)
    throw UsageError{std::string(option) + " needs " + what + ", not '" + text + "'"};
  return static_cast<int>(value);
}

// A colour written #RRGGBB, as 0xRRGGBB, or a usage error naming the option.
int parseColour(const std::string& text, const char* option) {
  // The digits are checked before strtol sees them, because strtol alone would also take a sign, a
  // 0x prefix or a number cut short. After this check the conversion cannot fail or overflow:
  // "#FF8000" becomes 0xFF8000.
  const bool wellFormed =
      text.size() == 7 && text[0] == '#' && text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
  if (!wellFormed) throw UsageError{std::string(option) + " needs a colour #RRGGBB, not '" + text + "'"};
  return static_cast<int>(std::strtol(text.c_str() + 1, nullptr, 16));
}

// One option that takes one value, stored on use; CLI11 refuses a second occurrence. value names
// the value in the help ("FILE").
void addText(CLI::App& app, const char* names, const char* value, std::optional<std::string>& target,
             const char* help) {
  // The callback keeps a reference to target and runs during app.parse, so target must outlive the
  // app. An option that is not used leaves target as it was, which is how checkCommand tells that
  // it is missing.
  app.add_option_function<std::string>(
         names, [&target](const std::string& text) { target = text; }, help)
      ->type_name(value);
}

// Each option is declared once; the table below names the options every command takes.
void addPlugins(CLI::App& app, Options& options) {
  app.add_option("-p,--plugins", options.plugins, "folder of .8bf filter modules")->type_name("DIR");
  app.add_flag("--recursive", options.recursive, "also the modules in the sub-folders of --plugins");
}
void addVerbose(CLI::App& app, Options& options) {
  app.add_flag("--verbose", options.verbose, "also every file that offers no filter, and why");
}
void addFilter(CLI::App& app, Options& options) {
  addText(app, "-f,--filter", "NAME", options.filter, "the filter, by its name in 'list'");
}
void addIndex(CLI::App& app, Options& options) {
  // The value is taken as text and converted in the callback, so that a bad number gets
  // parseNumber's message instead of CLI11's. The other numeric options that go through
  // parseNumber work the same way.
  app.add_option_function<std::string>(
         "-i,--index",
         [&options](const std::string& value) {
           options.index = parseNumber(value, "--index", 0, 0x7FFFFFFF, "a number from 0 up");
         },
         "the filter by its index in 'list' (to choose among equal names)")
      ->type_name("N");
}
void addState(CLI::App& app, Options& options) {
  addText(app, "--state", "FILE", options.state, "apply a saved filter and its settings, without asking for settings");
}
void addSaveState(CLI::App& app, Options& options) {
  addText(app, "--save-state", "FILE", options.saveState, "save the filter and its settings after the first image");
}
void addOut(CLI::App& app, Options& options) {
  addText(app, "-o,--out", "PATH", options.out,
          "output file for one input; output folder for several inputs (or when PATH is a folder or ends with "
          "a slash), whose files are named after their inputs, in their formats (--format, --name)");
}
void addJobs(CLI::App& app, Options& options) {
  app.add_option_function<std::string>(
         "-j,--jobs",
         [&options](const std::string& value) {
           options.jobs = parseNumber(value, "--jobs", 1, 64, "a number from 1 to 64");
         },
         "images filtered at once, each in a process of its own (default: one per processor)")
      ->type_name("N");
}
void addIsolate(CLI::App& app, Options& options) {
  app.add_flag("--isolate", options.isolate,
               "each filter runs in a worker process, which its crash, hang or exit takes down instead of "
               "apply-filter; 32-bit filters always do");
}
void addQuiet(CLI::App& app, Options& options) {
  app.add_flag("-q,--quiet", options.quiet,
               "print only errors and the notes on what an image lost: no progress, no line per image");
}
void addJson(CLI::App& app, Options& options) { app.add_flag("--json", options.json, "print it as one JSON object"); }
void addPreset(CLI::App& app, Options& options) {
  addText(app, "--preset", "FILE.json", options.preset, "apply a preset: a filter and its settings as JSON");
}
// Repeatable, each one word: KEY=VALUE.
void addSet(CLI::App& app, Options& options) {
  // An option bound to a list would otherwise go on taking the words after it: in "--set a=1
  // in.png", the image would be swallowed as a second override. With one word per use, in.png
  // stays an input.
  app.add_option("--set", options.overrides,
                 "change or add a scripting parameter of --state, --preset or --filter (repeatable); a new key "
                 "names its type, as --set xprR:text=255-r")
      ->allow_extra_args(false)
      ->type_name("KEY=VALUE");
}
// The pipes and the catalog cache of the hidden command that --jobs starts: a worker of a
// parallel batch (ParallelBatch.h).
void addBatchPipes(CLI::App& app, Options& options) {
  // Zero stands for a pipe that was not given: checkCommand refuses a batch-worker whose jobsFrom
  // or resultsTo is still 0.
  app.add_option("--jobs-from", options.jobsFrom, "pipe of jobs");
  app.add_option("--results-to", options.resultsTo, "pipe of results");
  addText(app, "--catalog-cache", "FILE", options.catalogCache, "the batch's catalog cache file");
}
// A name without dashes makes this a positional argument, which gathers the words that belong to
// no option. A command without this declaration has its stray words reported by parseCommandLine
// as unexpected arguments.
void addInputs(CLI::App& app, Options& options) { app.add_option("inputs", options.inputs, "input images"); }
void addImageOptions(CLI::App& app, Options& options) {
  addText(app, "-m,--mask", "FILE", options.mask,
          "limit the filter to a selection: a greyscale image of the input's size; black keeps a pixel, white "
          "takes the filter's result, grey blends");
  app.add_option_function<std::string>(
         "--quality",
         [&options](const std::string& value) {
           options.quality = parseNumber(value, "--quality", 1, 100, "a number from 1 to 100");
         },
         "JPEG output quality, 1 to 100 (default 90)")
      ->type_name("N");
  app.add_option_function<std::string>(
         "--timeout",
         [&options](const std::string& value) {
           options.timeout = parseNumber(value, "--timeout", 0, 86400, "a number of seconds from 0 to 86400");
         },
         "seconds a filter may call nothing back before its run counts as hung (default 300; 0: no limit)")
      ->type_name("SECONDS");
  app.add_option_function<std::string>(
         "--tiff-compression",
         [&options](const std::string& value) {
           // The comparison is exact, so "ZIP" is refused, while --format accepts either case.
           if (value != "none" && value != "zip")
             throw UsageError{"--tiff-compression needs none or zip, not '" + value + "'"};
           options.tiffCompression = value;
         },
         "TIFF output compression: zip (the default: Deflate, lossless) or none")
      ->type_name("none|zip");
}

void addColours(CLI::App& app, Options& options) {
  // Both colours pass through parseColour during the parse, so the rest of the program sees either
  // a number 0xRRGGBB or the untouched default.
  app.add_option_function<std::string>(
         "--foreground",
         [&options](const std::string& value) { options.foreground = parseColour(value, "--foreground"); },
         "the foreground colour the filter is given (default: the image's centre pixel)")
      ->type_name("#RRGGBB");
  app.add_option_function<std::string>(
         "--background",
         [&options](const std::string& value) { options.background = parseColour(value, "--background"); },
         "the background colour the filter is given (default: white)")
      ->type_name("#RRGGBB");
}

// How the files of a folder output are named and written, and whether existing ones are replaced.
void addOutputNaming(CLI::App& app, Options& options) {
  app.add_option_function<std::string>(
         "--format",
         [&options](const std::string& value) {
           // Works on a copy so that the message can quote the value as it was typed. Case is
           // folded first and the long spellings are shortened next, so the check below needs only
           // four names: "TIFF" becomes "tiff", then "tif".
           std::string format = value;
           for (char& c : format) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
           if (format == "jpeg") format = "jpg";
           if (format == "tiff") format = "tif";
           if (format != "png" && format != "jpg" && format != "tif" && format != "bmp")
             throw UsageError{"--format needs png, jpg, tif or bmp, not '" + value + "'"};
           options.format = format;
         },
         "the format of the files of a folder output (default: each input's own, PNG for GIF and TGA)")
      ->type_name("png|jpg|tif|bmp");
  app.add_option_function<std::string>(
         "--name",
         [&options](const std::string& value) {
           // Without {stem}, a pattern such as "result.{ext}" would give two PNG outputs in one
           // folder the same name. Slashes of both kinds are refused, so the pattern cannot lead
           // out of the output folder by naming another one.
           if (value.find_first_of("/\\") != std::string::npos || value.find("{stem}") == std::string::npos)
             throw UsageError{"--name needs a file name with {stem} and no folder, not '" + value + "'"};
           options.name = value;
         },
         "the names of the files of a folder output: {stem} is the input's name without its extension, {ext} the "
         "output format's extension (default: {stem}.{ext})")
      ->type_name("PATTERN");
  // This flag and the next write the same field. The count that CLI11 passes is ignored, since
  // being given is all that matters.
  app.add_flag_function(
      "--overwrite", [&options](std::int64_t) { options.overwrite = true; },
      "replace outputs that exist (the default)");
  app.add_flag_function(
      "--no-overwrite", [&options](std::int64_t) { options.overwrite = false; },
      "refuse, before anything runs, to replace an output that exists");
}

using OptionDeclaration = void (*)(CLI::App&, Options&);

// A command: its word, what it does and how it is called (for its --help, the man page and the
// completion; no summary: hidden), and the options it takes. Adding an option to a command is one
// declaration in its list.
struct CommandWord {
  // Compared with the first argument exactly, case included, and also stored as the help topic
  // when a help option follows it.
  const char* word;
  Command command;
  // A null summary only keeps the command out of commandHelp; parseCommandLine still accepts its
  // word, as it must for batch-worker.
  const char* summary;
  std::vector<const char*> usage;  // after "apply-filter WORD "
  // Called in this order on a fresh CLI::App, so the order here is also the order in which
  // commandHelp lists the options.
  std::vector<OptionDeclaration> options;
};

// Both the parser and the help are built from this table. An option missing from a command's list
// is unknown to that command: "list --out x" ends in "unknown option '--out'". A new command also
// needs its case in checkCommand, which holds the rules about options that are required or exclude
// each other.
const CommandWord commandWords[] = {
    {"list",
     Command::list,
     "print the filters of a folder of .8bf modules",
     {"--plugins DIR [--verbose] [--json]"},
     {addPlugins, addVerbose, addJson}},
    {"run",
     Command::run,
     "apply one filter to one or many images",
     {"--plugins DIR --filter NAME [--index N] [--save-state FILE] [--set KEY=VALUE]... [OPTION]... IN... --out PATH",
      "--plugins DIR --state FILE [--set KEY=VALUE]... [OPTION]... IN... --out PATH",
      "--plugins DIR --preset FILE.json [--set KEY=VALUE]... [OPTION]... IN... --out PATH"},
     {addPlugins, addFilter, addIndex, addState, addPreset, addSet, addSaveState, addOut, addOutputNaming, addJobs,
      addIsolate, addQuiet, addImageOptions, addColours, addInputs}},
    {"select",
     Command::select,
     "choose a filter in the Select Filter dialog and apply it to one image",
     {"--plugins DIR IN --out PATH [--save-state FILE] [OPTION]..."},
     {addPlugins, addSaveState, addOut, addOutputNaming, addIsolate, addQuiet, addImageOptions, addColours, addInputs}},
    {"batch-worker",
     Command::batchWorker,
     nullptr,
     {},
     {addPlugins, addBatchPipes, addIsolate, addImageOptions, addColours}},
    {"about",
     Command::about,
     "show a filter's About box",
     {"--plugins DIR --filter NAME [--index N]"},
     {addPlugins, addFilter, addIndex}},
    {"state",
     Command::state,
     "print what a saved state holds (--json: as a preset)",
     {"FILE [--json]"},
     {addJson, addInputs}},
    {"preset",
     Command::preset,
     "make a saved state from a preset",
     {"FILE.json [--set KEY=VALUE]... --out STATE"},
     {addSet, addOut, addInputs}},
    {"serve",
     Command::serve,
     "filter images sent on standard input (the batch protocol of programs such as the Python package)",
     {"--plugins DIR [--isolate]"},
     {addPlugins, addIsolate}},
};

// Throws when the condition is false, and what completes the sentence "missing ...". Its
// counterpart refuse throws when its condition is true, so the two take opposite senses of
// present.
void require(bool present, const char* what) {
  if (!present) throw UsageError{std::string("missing ") + what};
}

void refuse(bool present, const char* what, const char* command) {
  if (present) throw UsageError{std::string(what) + " does not go with '" + command + "'"};
}

// Checks what single options cannot see: which ones are missing and which exclude each other. It
// relies on the parse having filled options, and on the callbacks having already checked each
// value's form and range. The first broken rule throws, so the order of the checks decides which
// message the user gets.
void checkCommand(const Options& options) {
  switch (options.command) {
    case Command::help:
    case Command::version: return;
    case Command::list:
      require(!options.plugins.empty(), "--plugins DIR");
      refuse(!options.inputs.empty(), "only --plugins, --recursive, --verbose and --json", "list");
      return;
    case Command::run:
      require(!options.plugins.empty(), "--plugins DIR");
      // At least one source for the filter is needed. --filter and --index may stand together,
      // because the index chooses among filters of equal name.
      require(options.filter || options.index || options.state || options.preset,
              "--filter NAME, --index N, --state FILE or --preset FILE");
      // A saved state or a preset already names its filter, so a second source would contradict
      // it. The pair --state and --preset passes this check and is caught by the next one.
      refuse(options.state && (options.filter || options.index), "--filter or --index with --state", "run");
      refuse(options.preset && (options.filter || options.index || options.state),
             "--filter, --index or --state with --preset", "run");
      require(!options.inputs.empty(), "input image");
      require(options.out.has_value(), "--out PATH");
      return;
    case Command::state: require(options.inputs.size() == 1, "one state file"); return;
    case Command::preset:
      require(options.inputs.size() == 1, "one preset file");
      require(options.out.has_value(), "--out STATE");
      return;
    case Command::select:
      require(!options.plugins.empty(), "--plugins DIR");
      require(options.inputs.size() == 1, "one input image");
      require(options.out.has_value(), "--out PATH");
      return;
    case Command::serve: require(!options.plugins.empty(), "--plugins DIR"); return;
    case Command::batchWorker:
      // The pipes are numbers rather than optionals, so they are compared with zero here.
      require(!options.plugins.empty() && options.jobsFrom != 0 && options.resultsTo != 0,
              "--plugins, --jobs-from and --results-to");
      return;
    case Command::about:
      require(!options.plugins.empty(), "--plugins DIR");
      require(options.filter || options.index, "--filter NAME or --index N");
      refuse(!options.inputs.empty(), "an input image", "about");
      return;
  }
}

bool isHelpWord(const std::string& word) { return word == "help" || word == "--help" || word == "-h"; }

// The option that was given more than once, for CLI11's count mismatch.
std::string repeatedOption(const CLI::App& app) {
  // Positional inputs are skipped because several images are normal and would count as a
  // repetition. An empty result tells parseCommandLine that the mismatch had another cause, such
  // as a missing value.
  for (const CLI::Option* option : app.get_options())
    if (!option->get_positional() && option->count() > 1) return option->get_name();
  return "";
}

}  // namespace

// Describes the commands by running the same option declarations that the parser uses and reading
// them back from CLI11, so an option added to a command's list appears in the help without further
// work. Nothing is parsed here.
std::vector<CommandHelp> commandHelp() {
  std::vector<CommandHelp> commands;
  for (const CommandWord& word : commandWords) {
    if (word.summary == nullptr) continue;
    CommandHelp help{word.word, word.summary, {}, {}};
    for (const char* usage : word.usage) help.usage.emplace_back(usage);
    // The declarations bind references to this object, so it is declared before the app and
    // outlives it. With no parse, no option value is ever stored in it.
    Options unused;
    CLI::App app;
    // Called without names, this removes CLI11's built-in help flag, which would otherwise be
    // listed among every command's options.
    app.set_help_flag();
    for (const OptionDeclaration declare : word.options) declare(app, unused);
    for (const CLI::Option* option : app.get_options()) {
      // Inputs are shown by the usage lines instead.
      if (option->get_positional()) continue;
      OptionHelp entry;
      // CLI11 keeps the names without their dashes, so they are put back: "o" and "out" become
      // "-o" and "--out".
      for (const std::string& name : option->get_snames()) entry.names.push_back("-" + name);
      for (const std::string& name : option->get_lnames()) entry.names.push_back("--" + name);
      // A flag expects no items, so its value stays empty: --out gets "PATH", --json gets nothing.
      if (option->get_items_expected_max() > 0) entry.value = option->get_type_name();
      entry.description = option->get_description();
      help.options.push_back(entry);
    }
    commands.push_back(help);
  }
  return commands;
}

// Works in stages: the words that stand in place of a command, the lookup of the command, a search
// for a help option, the CLI11 parse, the leftover words and finally checkCommand. The help,
// version, man page and completion requests return before the later stages, so they never fail for
// a missing option. Bad usage leaves as a UsageError.
Options parseCommandLine(const std::vector<std::string>& arguments) {
  Options options;
  // This test also guarantees that arguments[0] exists for everything below.
  if (arguments.empty() || isHelpWord(arguments[0])) return options;
  if (arguments[0] == "--man-page" || arguments[0] == "--bash-completion") {
    if (arguments.size() > 1) throw UsageError{arguments[0] + " takes no other argument"};
    // Kept with its dashes, the topic cannot be confused with a command's word, which the same
    // field holds for a command's own help.
    options.helpTopic = arguments[0];
    return options;
  }
  if (arguments[0] == "--version" || arguments[0] == "-V") {
    if (arguments.size() > 1) throw UsageError{"--version takes no other argument"};
    options.command = Command::version;
    return options;
  }
  const CommandWord* found = nullptr;
  for (const CommandWord& word : commandWords)
    if (arguments[0] == word.word) found = &word;
  if (found == nullptr) throw UsageError{"unknown command '" + arguments[0] + "'"};
  // Only the dashed forms count after the command, since a plain "help" there may be a file name.
  // The search stops at "--", so an input called "-h" can still be given after it.
  for (size_t i = 1; i < arguments.size() && arguments[i] != "--"; ++i)
    if (isHelpWord(arguments[i]) && arguments[i] != "help") {
      // Returns before options.command is set and before any check, so "run --help" works without
      // --plugins or an input.
      options.helpTopic = found->word;
      return options;
    }

  options.command = found->command;
  CLI::App app{"", std::string("apply-filter ") + found->word};
  // Help options were handled above, so CLI11's own flag and its generated help text are not
  // wanted.
  app.set_help_flag();
  // Paths may start with a slash; only dashes introduce options.
  app.allow_windows_style_options(false);
  // Unknown words are collected rather than thrown, to be named in the message below.
  app.allow_extras(true);
  // The options are bound by reference to the local object that is returned at the end, and the
  // parse below fills it directly.
  for (const OptionDeclaration declare : found->options) declare(app, options);
  // CLI11 takes the words in reverse order.
  std::vector<std::string> words(arguments.rbegin(), arguments.rend() - 1);
  // The words passed on leave out the command itself. CLI::ArgumentMismatch derives from
  // CLI::ParseError, so its handler has to come first or it would never be reached.
  try {
    app.parse(words);
  } catch (const CLI::ArgumentMismatch& error) {
    // CLI11 throws the same type for an option given twice and for one without its value, so the
    // repetition is looked for first and the message text is examined only if there is none.
    const std::string option = repeatedOption(app);
    if (!option.empty()) throw UsageError{option + " given more than once"};
    // "--out: 1 required TEXT missing": an option at the end without its value.
    const std::string text = error.what();
    // The text before the colon is the option's name, so the example above becomes "--out needs a
    // value". A message of another shape is passed on whole.
    const size_t colon = text.find(':');
    if (colon != std::string::npos && text.find("missing") != std::string::npos)
      throw UsageError{text.substr(0, colon) + " needs a value"};
    throw UsageError{text};
  } catch (const CLI::ParseError& error) {
    throw UsageError{error.what()};
  }
  // Holds the words CLI11 could not place, which allow_extras kept from being an error. The first
  // one other than "--" ends the parse with a message.
  for (const std::string& extra : app.remaining()) {
    if (extra == "--") continue;  // the end of options, before inputs that start with a dash
    // The length test lets a lone "-" fall through to the second message, since it names no
    // option.
    if (extra.size() > 1 && extra[0] == '-') throw UsageError{"unknown option '" + extra + "'"};
    throw UsageError{"unexpected argument '" + extra + "'"};
  }
  // Looks for the first "--" after the command word and counts what follows: "run ... -- -a.png
  // -b.png" gives 2. The extra 1 subtracted is the "--" itself.
  const auto end = std::find(arguments.begin() + 1, arguments.end(), "--");
  if (end != arguments.end()) options.literalInputs = static_cast<size_t>(arguments.end() - end - 1);
  // Comes last because its rules read the complete options, inputs included.
  checkCommand(options);
  return options;
}
