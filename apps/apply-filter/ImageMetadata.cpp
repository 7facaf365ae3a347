// JPEG segments (APP1 "Exif", APP2 "ICC_PROFILE" in numbered chunks) and PNG chunks (eXIf,
// iCCP, whose profile is zlib data: stb_image inflates it, stb_image_write deflates it), read and
// written over byte views; a TIFF's profile tag and EXIF directories, and a BMP's embedded
// profile, read.
#include "ImageMetadata.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "portable/TiffDirectory.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wuseless-cast"
#pragma GCC diagnostic ignored "-Wshadow"
// A private copy for its inflate alone (the tool's other copy reads only TGA).
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#pragma GCC diagnostic pop

// From the stb_image_write built into JpegEncoder.cpp.
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int data_len, int* out_len, int quality);

namespace metadata {
namespace {

constexpr uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr char exifName[] = "Exif\0";             // and a second zero
constexpr char iccName[] = "ICC_PROFILE";         // and a zero, then the chunk number and count
constexpr size_t iccChunkBytes = 65535 - 2 - 14;  // a segment's length field counts itself

uint32_t big32(std::span<const uint8_t> bytes, size_t at) {
  return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

bool startsWith(std::span<const uint8_t> bytes, size_t at, const void* text, size_t length) {
  return at + length <= bytes.size() && std::memcmp(bytes.data() + at, text, length) == 0;
}

Metadata fromJpeg(std::span<const uint8_t> file) {
  Metadata found;
  std::vector<std::vector<uint8_t>> chunks;
  size_t at = 2;
  while (at + 4 <= file.size() && file[at] == 0xFF) {
    const uint8_t marker = file[at + 1];
    if (marker == 0xDA || marker == 0xD9) break;  // the image data: no more metadata
    const size_t length = (size_t{file[at + 2]} << 8) | file[at + 3];
    if (length < 2 || at + 2 + length > file.size()) break;
    const std::span<const uint8_t> body = file.subspan(at + 4, length - 2);
    if (marker == 0xE1 && found.exif.empty() && startsWith(body, 0, exifName, 6)) {
      found.exif.assign(body.begin() + 6, body.end());
    } else if (marker == 0xE2 && startsWith(body, 0, iccName, 12) && body.size() >= 14) {
      const size_t number = body[12], count = body[13];
      if (number >= 1 && number <= count) {
        chunks.resize(std::max(chunks.size(), count));
        chunks[number - 1].assign(body.begin() + 14, body.end());
      }
    }
    at += 2 + length;
  }
  // The profile only when every chunk came.
  if (!chunks.empty() && std::none_of(chunks.begin(), chunks.end(), [](const auto& c) { return c.empty(); }))
    for (const auto& chunk : chunks) found.icc.insert(found.icc.end(), chunk.begin(), chunk.end());
  return found;
}

Metadata fromPng(std::span<const uint8_t> file) {
  Metadata found;
  size_t at = 8;
  while (at + 12 <= file.size()) {
    const size_t length = big32(file, at);
    if (length > file.size() - at - 12) break;
    const std::span<const uint8_t> body = file.subspan(at + 8, length);
    // eXIf may come after the image data: the walk goes on to the end.
    if (startsWith(file, at + 4, "eXIf", 4) && found.exif.empty()) found.exif.assign(body.begin(), body.end());
    if (startsWith(file, at + 4, "iCCP", 4) && found.icc.empty()) {
      const auto zero = std::find(body.begin(), body.end(), uint8_t{0});
      // A name, its zero, the compression method (0), then zlib data.
      if (zero != body.end() && body.end() - zero > 2 && zero[1] == 0) {
        const auto* data = reinterpret_cast<const char*>(&*(zero + 2));
        int size = 0;
        char* profile = stbi_zlib_decode_malloc(data, static_cast<int>(body.end() - (zero + 2)), &size);
        if (profile != nullptr && size > 0) found.icc.assign(profile, profile + size);
        STBI_FREE(profile);
      }
    }
    at += 12 + length;
  }
  return found;
}

// The TIFF's profile (tag 34675) and its EXIF directories with the tags of its first directory
// that describe the picture, gathered into a block of their own.
Metadata fromTiff(std::span<const uint8_t> file) {
  Metadata found;
  const tiff::Reader reader(file);
  for (const tiff::Entry& entry : reader.directory(reader.firstDirectory()))
    if (entry.tag == tiff::iccProfileTag && (entry.type == 7 || entry.type == 1)) found.icc = entry.value;
  found.exif = tiff::exifBlockOf(reader);
  return found;
}

// A BMP's embedded profile: a version 5 header whose colour space is 'MBED', the profile's
// offset counted from the start of that header.
Metadata fromBmp(std::span<const uint8_t> file) {
  Metadata found;
  auto little32 = [&](size_t at) {
    return uint32_t{file[at]} | uint32_t{file[at + 1]} << 8 | uint32_t{file[at + 2]} << 16 |
           uint32_t{file[at + 3]} << 24;
  };
  constexpr size_t header = 14;
  if (file.size() < header + 124 || little32(header) < 124 || little32(header + 56) != 0x4D424544) return found;
  const size_t offset = header + size_t{little32(header + 112)}, size = little32(header + 116);
  if (size > 0 && offset <= file.size() && size <= file.size() - offset)
    found.icc.assign(file.begin() + static_cast<std::ptrdiff_t>(offset),
                     file.begin() + static_cast<std::ptrdiff_t>(offset + size));
  return found;
}

void putBig16(std::vector<uint8_t>& out, size_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

void putBig32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t crc32(const uint8_t* bytes, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void putChunk(std::vector<uint8_t>& out, const char* kind, const std::vector<uint8_t>& body) {
  putBig32(out, static_cast<uint32_t>(body.size()));
  const size_t start = out.size();
  out.insert(out.end(), kind, kind + 4);
  out.insert(out.end(), body.begin(), body.end());
  putBig32(out, crc32(out.data() + start, out.size() - start));
}

std::vector<uint8_t> intoJpeg(const std::vector<uint8_t>& encoded, const Metadata& metadata) {
  std::vector<uint8_t> segments;
  if (!metadata.exif.empty() && metadata.exif.size() + 8 <= 65535) {
    segments.insert(segments.end(), {0xFF, 0xE1});
    putBig16(segments, metadata.exif.size() + 8);
    segments.insert(segments.end(), exifName, exifName + 6);
    segments.insert(segments.end(), metadata.exif.begin(), metadata.exif.end());
  }
  const size_t count = (metadata.icc.size() + iccChunkBytes - 1) / iccChunkBytes;
  for (size_t i = 0; i < count && count <= 255; ++i) {
    const size_t from = i * iccChunkBytes, size = std::min(iccChunkBytes, metadata.icc.size() - from);
    segments.insert(segments.end(), {0xFF, 0xE2});
    putBig16(segments, size + 16);
    segments.insert(segments.end(), iccName, iccName + 12);
    segments.push_back(static_cast<uint8_t>(i + 1));
    segments.push_back(static_cast<uint8_t>(count));
    segments.insert(segments.end(), metadata.icc.begin() + static_cast<std::ptrdiff_t>(from),
                    metadata.icc.begin() + static_cast<std::ptrdiff_t>(from + size));
  }
  // After the start marker and the JFIF segment, where readers look first.
  size_t at = 2;
  if (encoded.size() > 6 && encoded[2] == 0xFF && encoded[3] == 0xE0) at = 4 + ((size_t{encoded[4]} << 8) | encoded[5]);
  if (at > encoded.size()) return encoded;
  std::vector<uint8_t> out(encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(at));
  out.insert(out.end(), segments.begin(), segments.end());
  out.insert(out.end(), encoded.begin() + static_cast<std::ptrdiff_t>(at), encoded.end());
  return out;
}

std::vector<uint8_t> intoPng(const std::vector<uint8_t>& encoded, const Metadata& metadata) {
  const size_t afterHeader = 8 + 12 + 13;  // the signature, then IHDR with its 13 bytes
  if (encoded.size() < afterHeader || !startsWith(encoded, 12, "IHDR", 4)) return encoded;
  std::vector<uint8_t> chunks;
  if (!metadata.icc.empty()) {
    std::vector<uint8_t> body = {'I', 'C', 'C', ' ', 'p', 'r', 'o', 'f', 'i', 'l', 'e', 0, 0};
    int size = 0;
    std::vector<uint8_t> profile = metadata.icc;
    unsigned char* packed = stbi_zlib_compress(profile.data(), static_cast<int>(profile.size()), &size, 8);
    if (packed != nullptr) {
      body.insert(body.end(), packed, packed + size);
      std::free(packed);
      putChunk(chunks, "iCCP", body);
    }
  }
  if (!metadata.exif.empty()) {
    putChunk(chunks, "eXIf", metadata.exif);
    // The same block as the text chunk of the older convention, which readers without eXIf
    // (ImageMagick 6, for one) take: "\nexif\n<length>\n" and the bytes in hex, 72 digits a line.
    std::vector<uint8_t> block(exifName, exifName + 6);
    block.insert(block.end(), metadata.exif.begin(), metadata.exif.end());
    char length[16];
    std::snprintf(length, sizeof length, "%8zu", block.size());
    std::string text = std::string("\nexif\n") + length + "\n";
    for (size_t i = 0; i < block.size(); ++i) {
      text += "0123456789abcdef"[block[i] >> 4];
      text += "0123456789abcdef"[block[i] & 15];
      if (i % 36 == 35 || i + 1 == block.size()) text += '\n';
    }
    int size = 0;
    unsigned char* packed =
        stbi_zlib_compress(reinterpret_cast<unsigned char*>(text.data()), static_cast<int>(text.size()), &size, 8);
    if (packed != nullptr) {
      const std::string keyword = "Raw profile type exif";
      std::vector<uint8_t> body(keyword.begin(), keyword.end());
      body.push_back(0);
      body.push_back(0);  // zlib
      body.insert(body.end(), packed, packed + size);
      std::free(packed);
      putChunk(chunks, "zTXt", body);
    }
  }
  std::vector<uint8_t> out(encoded.begin(), encoded.begin() + afterHeader);
  out.insert(out.end(), chunks.begin(), chunks.end());
  out.insert(out.end(), encoded.begin() + afterHeader, encoded.end());
  return out;
}

}  // namespace

Metadata readMetadata(std::span<const uint8_t> file) {
  if (file.size() > 4 && file[0] == 0xFF && file[1] == 0xD8) return fromJpeg(file);
  if (startsWith(file, 0, pngSignature, 8)) return fromPng(file);
  if (file.size() > 8 && (startsWith(file, 0, "II*\0", 4) || startsWith(file, 0, "MM\0*", 4))) return fromTiff(file);
  if (startsWith(file, 0, "BM", 2)) return fromBmp(file);
  return {};
}

void resetOrientation(std::vector<uint8_t>& exif) {
  if (exif.size() < 8 || (exif[0] != 'I' && exif[0] != 'M')) return;
  const bool little = exif[0] == 'I';
  auto read = [&](size_t at, size_t bytes) -> uint32_t {
    uint32_t value = 0;
    for (size_t i = 0; i < bytes; ++i) value |= uint32_t{exif[at + (little ? i : bytes - 1 - i)]} << (8 * i);
    return value;
  };
  const size_t directory = read(4, 4);
  if (directory > exif.size() - 2) return;
  const size_t entries = read(directory, 2);
  for (size_t i = 0; i < entries; ++i) {
    const size_t entry = directory + 2 + 12 * i;
    if (entry + 12 > exif.size()) return;
    if (read(entry, 2) != 0x0112 || read(entry + 2, 2) != 3) continue;
    exif[entry + 8] = little ? 1 : 0;
    exif[entry + 9] = little ? 0 : 1;
    return;
  }
}

std::vector<uint8_t> withMetadata(const std::vector<uint8_t>& encoded, const Metadata& metadata) {
  if (metadata.empty()) return encoded;
  if (encoded.size() > 4 && encoded[0] == 0xFF && encoded[1] == 0xD8) return intoJpeg(encoded, metadata);
  if (startsWith(encoded, 0, pngSignature, 8)) return intoPng(encoded, metadata);
  return encoded;
}

}  // namespace metadata
