// Parsing and checking apply-filter's arguments: the option syntax is CLI11's, which options each
// command takes and needs is checked here, so that every refusal names the option in words.
#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <vector>

#include "ToolError.h"

const char* const usageText =
    "usage:\n"
    "  apply-filter list   --plugins DIR [--verbose]\n"
    "  apply-filter run    --plugins DIR --filter NAME [--index N] IN... --out PATH\n"
    "  apply-filter run    --plugins DIR --state FILE IN... --out PATH\n"
    "  apply-filter select --plugins DIR IN --out PATH\n"
    "  apply-filter about  --plugins DIR --filter NAME [--index N]\n"
    "  apply-filter state  FILE [--json]\n"
    "  apply-filter --version\n"
    "options (--opt VALUE, --opt=VALUE, or the short form -o VALUE):\n"
    "  -p, --plugins DIR   folder of .8bf filter modules\n"
    "      --recursive     also the modules in the sub-folders of --plugins\n"
    "      --verbose       list: also every file that offers no filter, and why\n"
    "  -f, --filter NAME   the filter to apply, by its name in 'list'\n"
    "  -i, --index N       the filter by its index in 'list' (to choose among equal names)\n"
    "      --state FILE    apply a saved filter and its settings, without asking for settings\n"
    "      --save-state FILE  save the filter and its settings after the first image\n"
    "  -o, --out PATH      output file for one input; output folder for several inputs\n"
    "                      (or when PATH is a folder or ends with a slash); outputs in a folder\n"
    "                      are named after their inputs, as .png\n"
    "  -j, --jobs N        images filtered at once, each in a process of its own\n"
    "                      (default: one per processor)\n"
    "      --isolate       (run, select) each filter runs in a worker process, which its crash,\n"
    "                      hang or exit takes down instead of apply-filter; 32-bit filters\n"
    "                      always do\n"
    "  -q, --quiet         no progress on stderr (a bar on a terminal, else a line a quarter)\n"
    "      --json          'state' prints what the saved state holds as JSON\n"
    "  -m, --mask FILE     limit the filter to a selection: a greyscale image of the input's\n"
    "                      size; black keeps a pixel, white takes the filter's result, grey blends\n"
    "      --quality N     JPEG output quality, 1 to 100 (default 90)\n"
    "      --timeout SECONDS  (run, select) a filter that calls nothing back for this long hangs:\n"
    "                      its run fails (default 300; 0: no limit)\n"
    "Inputs: PNG, JPEG, TIFF, BMP, GIF or TGA, 8 or 16 bits per channel, grey or colour, with or\n"
    "without alpha; a JPEG is turned upright by its EXIF orientation. Wildcards (*, ?) in a file\n"
    "name are expanded, and @FILE reads input names from FILE, one a line. Outputs: .png, .jpg,\n"
    ".tif or .bmp, by the name's extension; PNG and TIFF keep 16 bits and alpha.\n"
    "Ctrl+C or Ctrl+Break asks the running filter to stop; nothing more is written (exit 3).\n";

namespace {

// A whole number in [low, high], or a usage error naming the option.
int parseNumber(const std::string& text, const char* option, long low, long high, const char* what) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high)
    throw UsageError{std::string(option) + " needs " + what + ", not '" + text + "'"};
  return static_cast<int>(value);
}

// One option that takes one value, stored on use; CLI11 refuses a second occurrence.
void addText(CLI::App& app, const char* names, std::optional<std::string>& target, const char* help) {
  app.add_option_function<std::string>(names, [&target](const std::string& value) { target = value; }, help);
}

// Each option is declared once; the table below names the options every command takes.
void addPlugins(CLI::App& app, Options& options) {
  app.add_option("-p,--plugins", options.plugins, "folder of .8bf filter modules");
  app.add_flag("--recursive", options.recursive, "also the sub-folders");
}
void addVerbose(CLI::App& app, Options& options) {
  app.add_flag("--verbose", options.verbose, "also the files that offer no filter");
}
void addFilter(CLI::App& app, Options& options) { addText(app, "-f,--filter", options.filter, "filter name"); }
void addIndex(CLI::App& app, Options& options) {
  app.add_option_function<std::string>(
      "-i,--index",
      [&options](const std::string& value) {
        options.index = parseNumber(value, "--index", 0, 0x7FFFFFFF, "a number from 0 up");
      },
      "filter index");
}
void addState(CLI::App& app, Options& options) { addText(app, "--state", options.state, "saved state to apply"); }
void addSaveState(CLI::App& app, Options& options) {
  addText(app, "--save-state", options.saveState, "where to save the state");
}
void addOut(CLI::App& app, Options& options) { addText(app, "-o,--out", options.out, "output file or folder"); }
void addJobs(CLI::App& app, Options& options) {
  app.add_option_function<std::string>(
      "-j,--jobs",
      [&options](const std::string& value) {
        options.jobs = parseNumber(value, "--jobs", 1, 64, "a number from 1 to 64");
      },
      "worker processes");
}
void addIsolate(CLI::App& app, Options& options) {
  app.add_flag("--isolate", options.isolate, "run filters in a worker process");
}
void addQuiet(CLI::App& app, Options& options) { app.add_flag("-q,--quiet", options.quiet, "no progress on stderr"); }
void addJson(CLI::App& app, Options& options) { app.add_flag("--json", options.json, "print as JSON"); }
// The pipes and the catalog cache of the hidden command that --jobs starts: a worker of a
// parallel batch (ParallelBatch.h).
void addBatchPipes(CLI::App& app, Options& options) {
  app.add_option("--jobs-from", options.jobsFrom, "pipe of jobs");
  app.add_option("--results-to", options.resultsTo, "pipe of results");
  addText(app, "--catalog-cache", options.catalogCache, "the batch's catalog cache file");
}
void addInputs(CLI::App& app, Options& options) { app.add_option("inputs", options.inputs, "input images"); }
void addImageOptions(CLI::App& app, Options& options) {
  addText(app, "-m,--mask", options.mask, "selection mask");
  app.add_option_function<std::string>(
      "--quality",
      [&options](const std::string& value) {
        options.quality = parseNumber(value, "--quality", 1, 100, "a number from 1 to 100");
      },
      "JPEG quality");
  app.add_option_function<std::string>(
      "--timeout",
      [&options](const std::string& value) {
        options.timeout = parseNumber(value, "--timeout", 0, 86400, "a number of seconds from 0 to 86400");
      },
      "seconds without a call back before a filter counts as hung");
}

using OptionDeclaration = void (*)(CLI::App&, Options&);

struct CommandWord {
  const char* word;
  Command command;
  std::vector<OptionDeclaration> options;
};

const CommandWord commandWords[] = {
    {"list", Command::list, {addPlugins, addVerbose}},
    {"run",
     Command::run,
     {addPlugins, addFilter, addIndex, addState, addSaveState, addOut, addJobs, addIsolate, addQuiet, addImageOptions,
      addInputs}},
    {"select", Command::select, {addPlugins, addSaveState, addOut, addIsolate, addQuiet, addImageOptions, addInputs}},
    {"batch-worker", Command::batchWorker, {addPlugins, addBatchPipes, addIsolate, addImageOptions}},
    {"about", Command::about, {addPlugins, addFilter, addIndex}},
    {"state", Command::state, {addJson, addInputs}},
};

void require(bool present, const char* what) {
  if (!present) throw UsageError{std::string("missing ") + what};
}

void refuse(bool present, const char* what, const char* command) {
  if (present) throw UsageError{std::string(what) + " does not go with '" + command + "'"};
}

void checkCommand(const Options& options) {
  switch (options.command) {
    case Command::help:
    case Command::version:
      return;
    case Command::list:
      require(!options.plugins.empty(), "--plugins DIR");
      refuse(!options.inputs.empty(), "only --plugins, --recursive and --verbose", "list");
      return;
    case Command::run:
      require(!options.plugins.empty(), "--plugins DIR");
      require(options.filter || options.index || options.state, "--filter NAME, --index N or --state FILE");
      refuse(options.state && (options.filter || options.index), "--filter or --index with --state", "run");
      require(!options.inputs.empty(), "input image");
      require(options.out.has_value(), "--out PATH");
      return;
    case Command::state:
      require(options.inputs.size() == 1, "one state file");
      return;
    case Command::select:
      require(!options.plugins.empty(), "--plugins DIR");
      require(options.inputs.size() == 1, "one input image");
      require(options.out.has_value(), "--out PATH");
      return;
    case Command::batchWorker:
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
  for (const CLI::Option* option : app.get_options())
    if (!option->get_positional() && option->count() > 1) return option->get_name();
  return "";
}

}  // namespace

Options parseCommandLine(const std::vector<std::string>& arguments) {
  Options options;
  if (arguments.empty() || isHelpWord(arguments[0])) return options;
  if (arguments[0] == "--version" || arguments[0] == "-V") {
    if (arguments.size() > 1) throw UsageError{"--version takes no other argument"};
    options.command = Command::version;
    return options;
  }
  const CommandWord* found = nullptr;
  for (const CommandWord& word : commandWords)
    if (arguments[0] == word.word) found = &word;
  if (found == nullptr) throw UsageError{"unknown command '" + arguments[0] + "'"};
  for (size_t i = 1; i < arguments.size() && arguments[i] != "--"; ++i)
    if (isHelpWord(arguments[i]) && arguments[i] != "help") return options;

  options.command = found->command;
  CLI::App app{"", std::string("apply-filter ") + found->word};
  app.set_help_flag();
  // Paths may start with a slash; only dashes introduce options.
  app.allow_windows_style_options(false);
  // Unknown words are collected rather than thrown, to be named in the message below.
  app.allow_extras(true);
  for (const OptionDeclaration declare : found->options) declare(app, options);
  // CLI11 takes the words in reverse order.
  std::vector<std::string> words(arguments.rbegin(), arguments.rend() - 1);
  try {
    app.parse(words);
  } catch (const CLI::ArgumentMismatch& error) {
    const std::string option = repeatedOption(app);
    if (!option.empty()) throw UsageError{option + " given more than once"};
    // "--out: 1 required TEXT missing": an option at the end without its value.
    const std::string text = error.what();
    const size_t colon = text.find(':');
    if (colon != std::string::npos && text.find("missing") != std::string::npos)
      throw UsageError{text.substr(0, colon) + " needs a value"};
    throw UsageError{text};
  } catch (const CLI::ParseError& error) {
    throw UsageError{error.what()};
  }
  for (const std::string& extra : app.remaining()) {
    if (extra == "--") continue;  // the end of options, before inputs that start with a dash
    if (extra.size() > 1 && extra[0] == '-') throw UsageError{"unknown option '" + extra + "'"};
    throw UsageError{"unexpected argument '" + extra + "'"};
  }
  checkCommand(options);
  return options;
}
