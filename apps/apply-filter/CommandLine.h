// The command line of apply-filter: a command word, then options and input files in any order.
// Which options each command takes is one table in CommandLine.cpp, from which the parser, each
// command's --help, the man page and the bash completion are all made (see commandHelp()).
// Options take "--opt value", "--opt=value" and, where they have one, the short form "-o value";
// a single option given twice is refused. Texts are UTF-8.
#ifndef APPLY_FILTER_COMMANDLINE_H
#define APPLY_FILTER_COMMANDLINE_H

#include <optional>
#include <string>
#include <vector>

enum class Command { help, version, list, run, select, about, batchWorker, state, preset, serve };

// How long a filter may run without calling the host back before its run counts as hung, when
// --timeout does not say: long enough for slow real filters (an FFT filter computes for 20 s on a
// small image between two calls).
constexpr int defaultTimeoutSeconds = 300;

struct Options {
  Command command = Command::help;
  std::string plugins;
  std::optional<std::string> filter;
  std::optional<int> index;
  std::optional<std::string> state;
  std::optional<std::string> saveState;
  std::optional<std::string> out;
  std::optional<int> jobs;          // worker processes for a batch; unset: one per processor
  std::optional<std::string> mask;  // a greyscale image: the selection the filter is limited to
  std::optional<int> quality;       // JPEG output quality, 1..100
  std::optional<int> foreground;    // run, select: the colours the filter is given, 0xRRGGBB
  std::optional<int> background;
  std::optional<int> timeout;                  // seconds a filter may call nothing back; 0: no limit
  std::optional<std::string> tiffCompression;  // none or zip
  std::optional<std::string> format;           // a folder output's format: png, jpg, tif or bmp; unset: the input's
  std::optional<std::string> name;             // a folder output's file names: {stem} and {ext} replaced
  bool overwrite = true;                       // false: an existing output is refused before anything runs
  std::vector<std::string> inputs;             // as typed: wildcards and @listfiles not yet expanded
  size_t literalInputs = 0;                    // the last ones, given after "--": file names, never @lists
  bool verbose = false;                        // list: also every file that offers no filter, with the reason
  bool recursive = false;                      // --plugins DIR with its sub-folders
  unsigned long long jobsFrom = 0;             // batchWorker only: the inherited pipes of its jobs
  unsigned long long resultsTo = 0;            // and of its results
  std::optional<std::string> catalogCache;     // batchWorker only: the batch's catalog cache file
  bool isolate = false;                        // filters run in a worker process (32-bit ones always do)
  bool quiet = false;                          // run, select: no progress bar or progress lines on stderr
  bool json = false;                           // state, list: print as JSON
  std::optional<std::string> preset;           // run: a preset to apply (a JSON document)
  std::vector<std::string> overrides;          // run, preset: --set KEY[:TYPE]=VALUE, in order
  // help: the command whose options to print (empty: the whole tool), or --man-page or
  // --bash-completion for those texts.
  std::string helpTopic;
};

// What --help, the man page and the completion say about a command, taken from the very
// declarations the parser uses.
struct OptionHelp {
  std::vector<std::string> names;  // "-p", "--plugins"
  std::string value;               // "DIR"; empty for a flag
  std::string description;
};
struct CommandHelp {
  std::string word;
  std::string summary;
  std::vector<std::string> usage;  // each after "apply-filter WORD "
  std::vector<OptionHelp> options;
};
// Every command a user may give, in the order of the help.
std::vector<CommandHelp> commandHelp();

// arguments: the UTF-8 words after the program name. Throws UsageError for a command line that
// does not fit the command.
Options parseCommandLine(const std::vector<std::string>& arguments);

#endif
