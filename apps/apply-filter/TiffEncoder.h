// TIFF output, written by the tool: Wine's encoder ignores the compression option and writes
// every TIFF uncompressed. Baseline TIFF, little-endian, chunky samples: grey, grey + alpha, RGB or
// RGBA at 8 or 16 bits (alpha unassociated, as the tool holds it), in strips of about 256 KiB;
// with the carried ICC profile (tag 34675) and EXIF block (its first directory's describing tags
// merged into the image's, its EXIF and GPS directories through tags 34665 and 34853).
#ifndef APPLY_FILTER_TIFFENCODER_H
#define APPLY_FILTER_TIFFENCODER_H

#include <cstdint>
#include <string>
#include <vector>

#include "ImageMetadata.h"
#include "Picture.h"

enum class TiffCompression { none, deflate };

// Deflate (zlib) with horizontal differencing; none: the samples as they are. Throws ToolError
// naming path when zlib fails.
std::vector<uint8_t> encodeTiff(const Picture& picture, TiffCompression compression, const metadata::Metadata& carried,
                                const std::string& path);

#endif
