// The command line of apply-filter: a command word, then options and input files in any order.
//   list   --plugins DIR
//   run    --plugins DIR (--filter NAME [--index N] | --index N | --state FILE)
//          [--save-state FILE] IN... --out PATH
//   select --plugins DIR IN --out PATH [--save-state FILE]
#ifndef APPLY_FILTER_COMMANDLINE_H
#define APPLY_FILTER_COMMANDLINE_H

#include <optional>
#include <string>
#include <vector>

enum class Command { help, list, run, select };

struct Options {
  Command command = Command::help;
  std::string plugins;
  std::optional<std::string> filter;
  std::optional<int> index;
  std::optional<std::string> state;
  std::optional<std::string> saveState;
  std::optional<std::string> out;
  std::vector<std::string> inputs;
};

// Throws UsageError for a command line that does not fit the command.
Options parseCommandLine(int argc, char** argv);

extern const char* const usageText;

#endif
