// The EXIF block and the ICC colour profile of an image file, carried from an input to its
// output: read from the input's own bytes (JPEG, PNG, TIFF; BMP: its profile) and put into the
// encoded output where its format holds them (JPEG, PNG here; TIFF and BMP by their writers).
// The EXIF orientation is reset to 1 (upright), since the tool writes the pixels upright.
#ifndef APPLY_FILTER_IMAGEMETADATA_H
#define APPLY_FILTER_IMAGEMETADATA_H

#include <cstdint>
#include <span>
#include <vector>

namespace metadata {

struct Metadata {
  std::vector<uint8_t> exif;  // the TIFF structure of the EXIF block (without "Exif\0\0"); empty: none
  std::vector<uint8_t> icc;   // the whole profile; empty: none
  bool empty() const { return exif.empty() && icc.empty(); }
};

// What an image file carries; nothing for other formats or for malformed blocks. Every read
// stays inside bytes. A TIFF's EXIF comes as a block of its own: the tags of its first
// directory that describe the picture, with its EXIF and GPS directories.
Metadata readMetadata(std::span<const uint8_t> file);

// Sets the orientation tag of the EXIF block's first directory to 1, where it has one.
void resetOrientation(std::vector<uint8_t>& exif);

// The encoded JPEG or PNG file with the metadata added (after the JPEG's JFIF segment, after
// the PNG's header chunk); other files unchanged.
std::vector<uint8_t> withMetadata(const std::vector<uint8_t>& encoded, const Metadata& metadata);

}  // namespace metadata

#endif
