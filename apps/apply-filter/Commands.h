// The commands of apply-filter. Each returns the process exit code and throws ToolError
// for the first failure, after which nothing more is written.
#ifndef APPLY_FILTER_COMMANDS_H
#define APPLY_FILTER_COMMANDS_H

#include "CommandLine.h"
#include "FilterSession.h"
#include "Picture.h"

int listFilters(const Options& options);
int runFilter(const Options& options);
int selectFilter(const Options& options);
// Shows the About box of the filter chosen by --filter and/or --index; an error when it has none.
int showAbout(const Options& options);
// Prints what a saved state holds, as text or as its preset (JSON).
int showState(const Options& options);
// Makes a saved state from a preset (with --set applied) at --out.
int makeState(const Options& options);

// What every image of a batch shares: the selection of --mask (read once), the encoders'
// options, and the filter's name and declared modes for the note on a narrowed depth.
struct ImageSettings {
  std::optional<std::string> maskName;
  std::vector<uint8_t> selection;
  EncodeOptions encoding;
  std::string filter;
  unsigned modes = 0;
};
ImageSettings imageSettings(const Options& options, const FilterSession& session);

// One image of a batch: read, filtered with the session's filter and settings, written over
// output (or, when writeTo is given, in output's format to writeTo, a batch's staging name that
// is renamed over output once every image before it is written). Throws ToolError naming typed
// (the input as the user gave it) on failure. Returns a note for the user about this image (a
// narrowed depth), or "".
std::string filterImage(FilterSession& session, const std::string& typed, const std::string& input,
                        const std::string& output, const ImageSettings& settings, const std::string& writeTo = "");
// Prints a note of filterImage on stderr; nothing for "".
void printNote(const std::string& note);

#endif
