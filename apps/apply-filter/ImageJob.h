// One image of a run, of a batch's worker or of the batch server: what every image shares, and
// reading, filtering and writing one. The commands and the batch's workers both build on it.
#ifndef APPLY_FILTER_IMAGEJOB_H
#define APPLY_FILTER_IMAGEJOB_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "FilterSession.h"
#include "ImageMetadata.h"
#include "Picture.h"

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

// The selection of --mask for picture, or null without one; throws ToolError when its size differs.
const std::vector<uint8_t>* selectionFor(const Picture& picture, const ImageSettings& settings);
// The EXIF block (its orientation reset: pixels are written upright) and colour profile of an
// input, for its output.
metadata::Metadata metadataOf(const std::vector<uint8_t>& input);

#endif
