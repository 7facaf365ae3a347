// Parsing and checking apply-filter's arguments: which options each command takes and needs.
#include "CommandLine.h"

#include <cstdlib>

#include "ToolError.h"

const char* const usageText =
    "usage:\n"
    "  apply-filter list   --plugins DIR\n"
    "  apply-filter run    --plugins DIR --filter NAME [--index N] IN... --out PATH\n"
    "  apply-filter run    --plugins DIR --state FILE IN... --out PATH\n"
    "  apply-filter select --plugins DIR IN --out PATH\n"
    "options:\n"
    "  --plugins DIR      folder of .8bf filter modules\n"
    "  --filter NAME      the filter to apply, by its name in 'list'\n"
    "  --index N          the filter by its index in 'list' (to choose among equal names)\n"
    "  --state FILE       apply a saved filter and its settings, without asking for settings\n"
    "  --save-state FILE  save the filter and its settings after the first image\n"
    "  --out PATH         output file for one input; output folder for several inputs\n"
    "                     (or when PATH is a folder or ends with a slash); outputs in a folder\n"
    "                     are named after their inputs, as .png\n"
    "Inputs: PNG, JPEG, BMP or TGA. Outputs: .png or .bmp, by the name's extension.\n";

namespace {

int parseIndex(const std::string& text) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 0 || value > 0x7FFFFFFF)
    throw UsageError{"--index needs a number from 0 up, not '" + text + "'"};
  return static_cast<int>(value);
}

Command parseCommand(const std::string& word) {
  if (word == "list") return Command::list;
  if (word == "run") return Command::run;
  if (word == "select") return Command::select;
  if (word == "help" || word == "--help" || word == "-h") return Command::help;
  throw UsageError{"unknown command '" + word + "'"};
}

void require(bool present, const char* what) {
  if (!present) throw UsageError{std::string("missing ") + what};
}

void refuse(bool present, const char* what, const char* command) {
  if (present) throw UsageError{std::string(what) + " does not go with '" + command + "'"};
}

void checkCommand(const Options& options) {
  switch (options.command) {
    case Command::help:
      return;
    case Command::list:
      require(!options.plugins.empty(), "--plugins DIR");
      refuse(options.filter || options.index || options.state || options.saveState || options.out ||
                 !options.inputs.empty(),
             "only --plugins", "list");
      return;
    case Command::run:
      require(!options.plugins.empty(), "--plugins DIR");
      require(options.filter || options.index || options.state, "--filter NAME, --index N or --state FILE");
      refuse(options.state && (options.filter || options.index), "--filter or --index with --state",
             "run");
      require(!options.inputs.empty(), "input image");
      require(options.out.has_value(), "--out PATH");
      return;
    case Command::select:
      require(!options.plugins.empty(), "--plugins DIR");
      refuse(options.filter || options.index || options.state, "--filter, --index or --state", "select");
      require(options.inputs.size() == 1, "one input image");
      require(options.out.has_value(), "--out PATH");
      return;
  }
}

}  // namespace

Options parseCommandLine(int argc, char** argv) {
  Options options;
  if (argc < 2) return options;
  options.command = parseCommand(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const std::string word = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw UsageError{word + " needs a value"};
      return argv[++i];
    };
    if (word == "--plugins") {
      options.plugins = value();
    } else if (word == "--filter") {
      options.filter = value();
    } else if (word == "--index") {
      options.index = parseIndex(value());
    } else if (word == "--state") {
      options.state = value();
    } else if (word == "--save-state") {
      options.saveState = value();
    } else if (word == "--out") {
      options.out = value();
    } else if (word == "--help" || word == "-h") {
      options.command = Command::help;
      return options;
    } else if (word.size() > 1 && word[0] == '-' && word[1] == '-') {
      throw UsageError{"unknown option '" + word + "'"};
    } else {
      options.inputs.push_back(word);
    }
  }
  checkCommand(options);
  return options;
}
