// One image of a run or of a batch's worker: read, filtered, written with what it carried.
#include "ImageJob.h"

#include <cstdio>

#include "FileSystem.h"
#include "ToolError.h"
#include "filterhost/filterhost_c.h"

namespace {

// The selection of --mask, one byte a pixel; it must be the size of every input it limits.
std::vector<uint8_t> readSelection(const Options& options) {
  if (!options.mask) return {};
  try {
    return readMask(files::absolutePath(*options.mask)).samples;
  } catch (ToolError& error) {
    error.subject = *options.mask;
    throw;
  }
}

// A 16-bit image goes to a filter that takes only 8 bits narrowed; the library widens the
// result back, but the lost precision is worth a word.
std::string narrowingNote(const Picture& picture, unsigned modes, const std::string& input, const std::string& filter) {
  if (picture.bitsPerChannel != 16) return "";
  const unsigned deep = picture.isGrey() ? (FILTERHOST_MODE_GREY16 | FILTERHOST_MODE_RGB48) : FILTERHOST_MODE_RGB48;
  if (modes & deep) return "";
  return input + ": filter '" + filter + "' takes 8 bits per channel; the 16-bit image is narrowed to 8 bits for it";
}

}  // namespace

const std::vector<uint8_t>* selectionFor(const Picture& picture, const ImageSettings& settings) {
  if (!settings.maskName) return nullptr;
  if (settings.selection.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height))
    throw ToolError(*settings.maskName, "the mask is not the size of the image (" + std::to_string(picture.width) +
                                            " x " + std::to_string(picture.height) + " pixels)");
  return &settings.selection;
}

// The EXIF block and colour profile of an input's bytes, for its output; the pixels are written
// upright, so the orientation says so.
metadata::Metadata metadataOf(const std::vector<uint8_t>& input) {
  metadata::Metadata carried = metadata::readMetadata(input);
  metadata::resetOrientation(carried.exif);
  return carried;
}

ImageSettings imageSettings(const Options& options, const FilterSession& session) {
  ImageSettings settings;
  settings.maskName = options.mask;
  settings.selection = readSelection(options);
  if (options.quality) settings.encoding.jpegQuality = *options.quality;
  if (options.tiffCompression) settings.encoding.tiffDeflate = *options.tiffCompression == "zip";
  settings.filter = session.filterName();
  settings.modes = session.modes();
  return settings;
}

void printNote(const std::string& note) {
  if (!note.empty()) std::fprintf(stderr, "apply-filter: %s\n", note.c_str());
}

std::string filterImage(FilterSession& session, const std::string& typed, const std::string& input,
                        const std::string& output, const ImageSettings& settings, const std::string& writeTo) {
  // One read of the file serves the decode and the metadata the output keeps.
  const std::vector<uint8_t> bytes = files::readWholeFile(input);
  Picture picture = readPicture(input, bytes);
  const metadata::Metadata carried = metadataOf(bytes);
  const std::vector<uint8_t>* mask = selectionFor(picture, settings);
  std::string note = narrowingNote(picture, settings.modes, typed, settings.filter);
  // The first image of a run without a saved state may show the filter's own dialog; every
  // later one reuses the settings, as does a restored state.
  session.apply(picture, mask, typed);
  files::replaceFile(writeTo.empty() ? output : writeTo,
                     encodePicture(picture, formatForOutput(output), settings.encoding, carried, output));
  return note;
}
