// Image files through the Windows imaging component (WIC), in memory, so that the files
// themselves go through the checked calls of FileSystem. WIC decodes what the system's codecs
// know, keeps 16-bit PNG and TIFF at 16 bits and alpha where the file has it.
#include "Picture.h"

#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "FileSystem.h"
#include "portable/ImageHeader.h"
#include "JpegEncoder.h"
#include "portable/Orientation.h"
#include "portable/TgaReader.h"
#include "ToolError.h"
#include "Wic.h"
#include "filterhost/filterhost_c.h"

using Microsoft::WRL::ComPtr;

int Picture::channels() const {
  switch (layout) {
    case FILTERHOST_LAYOUT_GREY: return 1;
    case FILTERHOST_LAYOUT_GREY_ALPHA: return 2;
    case FILTERHOST_LAYOUT_RGBA:
    case FILTERHOST_LAYOUT_BGRA: return 4;
    default: return 3;
  }
}
bool Picture::hasAlpha() const { return channels() == 2 || channels() == 4; }
bool Picture::isGrey() const { return channels() <= 2; }

namespace {

std::string hresultText(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

void check(HRESULT hr, const std::string& path, const char* what) {
  if (FAILED(hr)) throw ToolError(path, std::string(what) + " (imaging error " + hresultText(hr) + ")");
}

// What a decoded format becomes: WIC has no grey-with-alpha format, so such files come as RGBA.
struct Target {
  int layout;
  int bits;
};

bool isGreyFormat(const WICPixelFormatGUID& f) {
  return f == GUID_WICPixelFormatBlackWhite || f == GUID_WICPixelFormat2bppGray || f == GUID_WICPixelFormat4bppGray ||
         f == GUID_WICPixelFormat8bppGray || f == GUID_WICPixelFormat16bppGray ||
         f == GUID_WICPixelFormat16bppGrayFixedPoint || f == GUID_WICPixelFormat16bppGrayHalf ||
         f == GUID_WICPixelFormat32bppGrayFloat || f == GUID_WICPixelFormat32bppGrayFixedPoint;
}

Target targetFor(IWICBitmapFrameDecode* frame, const WICPixelFormatGUID& format) {
  const PixelFormatFacts facts = pixelFormatFacts(format);
  const UINT bitsPerPixel = facts.known ? facts.bitsPerPixel : 8, channelCount = facts.known ? facts.channelCount : 1;
  BOOL transparent = facts.transparent ? TRUE : FALSE;
  const bool indexed = format == GUID_WICPixelFormat1bppIndexed || format == GUID_WICPixelFormat2bppIndexed ||
                       format == GUID_WICPixelFormat4bppIndexed || format == GUID_WICPixelFormat8bppIndexed;
  if (indexed) {
    // A palette format counts as transparent only when its palette really has alpha.
    transparent = FALSE;
    ComPtr<IWICPalette> palette;
    if (SUCCEEDED(wicFactory()->CreatePalette(&palette)) && SUCCEEDED(frame->CopyPalette(palette.Get())))
      palette->HasAlpha(&transparent);
    return {transparent ? FILTERHOST_LAYOUT_BGRA : FILTERHOST_LAYOUT_BGR, 8};
  }
  const bool deep = channelCount > 0 && bitsPerPixel / channelCount > 8;
  if (isGreyFormat(format)) return {FILTERHOST_LAYOUT_GREY, deep ? 16 : 8};
  if (deep) return {transparent ? FILTERHOST_LAYOUT_RGBA : FILTERHOST_LAYOUT_RGB, 16};
  return {transparent ? FILTERHOST_LAYOUT_BGRA : FILTERHOST_LAYOUT_BGR, 8};
}

struct Decoded {
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  UINT width = 0, height = 0;
};

// The sizes the library and the codecs take: sides up to 300000, and the RGB bytes within an int.
void checkSides(const std::string& path, int64_t width, int64_t height) {
  if (width > largestSide || height > largestSide || width * height * 3 > largestByteCount)
    throw ToolError(path, "image is " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels; filters take at most " + std::to_string(largestSide) + " pixels a side and " +
                              std::to_string(largestByteCount) + " bytes of RGB (width x height x 3)");
}

const char* const unreadable = "not a readable PNG, JPEG, TIFF, BMP, GIF or TGA image";

// The containers the tool reads through the imaging component. Others that a system may add
// (Wine's own TGA reader, for one, which misreads colour-mapped files) are not used: TGA goes
// through stb_image, anything else is refused.
bool isClaimedContainer(IWICBitmapDecoder* decoder) {
  GUID container;
  if (FAILED(decoder->GetContainerFormat(&container))) return false;
  return container == GUID_ContainerFormatPng || container == GUID_ContainerFormatJpeg ||
         container == GUID_ContainerFormatTiff || container == GUID_ContainerFormatBmp ||
         container == GUID_ContainerFormatGif;
}

// Null decoder when the imaging component has no codec of a claimed format for the bytes.
Decoded openImage(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (bytes.size() > UINT_MAX) throw ToolError(path, "file too large");
  // Some decoders read the whole image when they open it: a huge declared size is named first.
  if (const auto declared = declaredImageSize(bytes)) checkSides(path, declared->width, declared->height);
  Decoded d;
  ComPtr<IWICStream> stream;
  check(wicFactory()->CreateStream(&stream), path, "cannot read the image");
  check(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size())), path,
        "cannot read the image");
  // The codec of the format the first bytes name, else whichever the imaging component finds.
  const CLSID named = decoderClassFor(bytes);
  if (named != CLSID_NULL) d.decoder = makeDecoder(named);
  if (d.decoder && FAILED(d.decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand))) {
    d.decoder.Reset();
    LARGE_INTEGER start{};
    check(stream->Seek(start, STREAM_SEEK_SET, nullptr), path, "cannot read the image");
  }
  if ((!d.decoder && FAILED(wicFactory()->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                                  &d.decoder))) ||
      !isClaimedContainer(d.decoder.Get())) {
    d.decoder.Reset();
    return d;
  }
  check(d.decoder->GetFrame(0, &d.frame), path, "cannot decode the image");
  check(d.frame->GetSize(&d.width, &d.height), path, "cannot decode the image");
  if (d.width < 1 || d.height < 1) throw ToolError(path, "the image has no pixels");
  checkSides(path, d.width, d.height);
  return d;
}

// TGA, which the imaging component does not read, through stb_image: 8 bits, grey or colour,
// with or without alpha. Its sides and the bytes they need are checked against the file first:
// a TGA has no signature and no end marker, and the decoder would make up what is missing.
bool isTga(const std::vector<uint8_t>& bytes, int* width, int* height, int* channels) {
  return tgaInfo(bytes, width, height, channels);
}

void checkTgaHeader(const std::string& path, const std::vector<uint8_t>& bytes, int width, int height) {
  if (width < 1 || height < 1) throw ToolError(path, "the image has no pixels");
  checkSides(path, width, height);
  if (!tgaPixelsPresent(bytes))
    throw ToolError(path, "the file is cut short: its header declares " + std::to_string(width) + " x " +
                              std::to_string(height) + " pixels, more than it holds");
}

Picture decodeTga(const std::string& path, const std::vector<uint8_t>& bytes, bool asMask) {
  int width = 0, height = 0, channels = 0;
  if (!isTga(bytes, &width, &height, &channels)) throw ToolError(path, unreadable);
  checkTgaHeader(path, bytes, width, height);
  const TgaPixels tga = decodeTgaPixels(bytes);
  if (tga.samples.empty()) throw ToolError(path, "cannot decode the image (" + tga.failure + ")");
  width = tga.width;
  height = tga.height;
  channels = tga.channels;
  const uint8_t* const pixels = tga.samples.data();
  Picture picture;
  picture.width = width;
  picture.height = height;
  const int layouts[] = {FILTERHOST_LAYOUT_GREY, FILTERHOST_LAYOUT_GREY_ALPHA, FILTERHOST_LAYOUT_RGB,
                         FILTERHOST_LAYOUT_RGBA};
  picture.layout = layouts[channels - 1];
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (asMask) {
    picture.layout = FILTERHOST_LAYOUT_GREY;
    picture.samples.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const unsigned char* p = pixels + i * static_cast<size_t>(channels);
      picture.samples[i] =
          channels >= 3 ? static_cast<uint8_t>((299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000) : p[0];
    }
    return picture;
  }
  picture.samples.assign(pixels, pixels + count * static_cast<size_t>(channels));
  if (channels >= 3) {  // colour at 8 bits is held blue first, as the imaging component gives it
    picture.layout = channels == 3 ? FILTERHOST_LAYOUT_BGR : FILTERHOST_LAYOUT_BGRA;
    for (size_t i = 0; i < count; ++i) std::swap(picture.samples[i * channels], picture.samples[i * channels + 2]);
  }
  return picture;
}

// The frame's pixels in the wanted format, rows rowBytes apart; false when WIC cannot convert.
bool copyConverted(IWICBitmapFrameDecode* frame, const WICPixelFormatGUID& format, const WICPixelFormatGUID& wanted,
                   size_t rowBytes, std::vector<uint8_t>& samples) {
  ComPtr<IWICBitmapSource> source = frame;
  if (format != wanted) {
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(wicFactory()->CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(frame, wanted, WICBitmapDitherTypeNone, nullptr, 0.0, WICBitmapPaletteTypeCustom)))
      return false;
    source = converter;
  }
  return SUCCEEDED(
      source->CopyPixels(nullptr, static_cast<UINT>(rowBytes), static_cast<UINT>(samples.size()), samples.data()));
}

// Not every converter goes to every format directly (Wine's from 1-bit grey or from palettes to
// grey or 24-bit BGR, for ones); by way of 32-bit BGRA, or 64-bit RGBA for 16 bits, every one
// does, and the picture's own layout is taken from that: alpha left out where it has none, grey
// as the luma (exact for grey sources, whose three channels are equal).
bool copyByWayOfColour(IWICBitmapFrameDecode* frame, const WICPixelFormatGUID& format, Picture& picture) {
  const bool deep = picture.bitsPerChannel == 16;
  const size_t sampleBytes = deep ? 2 : 1;
  const size_t count = size_t(picture.width) * size_t(picture.height);
  std::vector<uint8_t> colour(count * 4 * sampleBytes);
  if (!copyConverted(frame, format, deep ? GUID_WICPixelFormat64bppRGBA : GUID_WICPixelFormat32bppBGRA,
                     size_t(picture.width) * 4 * sampleBytes, colour))
    return false;
  auto sample = [&](const uint8_t* at) -> uint32_t {
    if (!deep) return *at;
    uint16_t v;
    std::memcpy(&v, at, 2);
    return v;
  };
  const bool blueFirst = picture.layout == FILTERHOST_LAYOUT_BGR || picture.layout == FILTERHOST_LAYOUT_BGRA;
  for (size_t pixel = 0; pixel < count; ++pixel) {
    const uint8_t* in = colour.data() + pixel * 4 * sampleBytes;
    uint32_t r = sample(in), g = sample(in + sampleBytes), b = sample(in + 2 * sampleBytes);
    const uint32_t a = sample(in + 3 * sampleBytes);
    if (!deep) std::swap(r, b);  // 32bppBGRA holds blue first, 64bppRGBA red first
    uint32_t out[4] = {blueFirst ? b : r, g, blueFirst ? r : b, a};
    if (picture.isGrey()) {
      out[0] = (299 * r + 587 * g + 114 * b + 500) / 1000;
      out[1] = a;
    }
    uint8_t* to = picture.samples.data() + pixel * picture.pixelBytes();
    for (int c = 0; c < picture.channels(); ++c) {
      if (deep) {
        const auto v = static_cast<uint16_t>(out[c]);
        std::memcpy(to + size_t(c) * 2, &v, 2);
      } else {
        to[c] = static_cast<uint8_t>(out[c]);
      }
    }
  }
  return true;
}

}  // namespace

void checkPictureFile(const std::string& path, PictureFormat output) {
  const std::vector<uint8_t> bytes = files::readWholeFile(path);
  // Whichever way the orientation turns it, both sides must fit the output's frame header.
  auto checkOutputHolds = [&](int64_t width, int64_t height) {
    if (output == PictureFormat::jpeg && (width > largestJpegSide || height > largestJpegSide))
      throw ToolError(path, "the image is " + std::to_string(width) + " x " + std::to_string(height) +
                                " pixels; JPEG holds at most " + std::to_string(largestJpegSide) + " a side");
  };
  // The header, where this tool reads it itself and the format is certain: under Wine the
  // imaging component decodes the whole image when it opens one, so a batch's check decoded
  // every input twice, one after the other, before the first was filtered. Pixels that do not
  // decode are then found when the image's turn comes.
  if (const auto declared = signedImageSize(bytes); declared && declared->width > 0 && declared->height > 0) {
    checkSides(path, declared->width, declared->height);
    checkOutputHolds(declared->width, declared->height);
    return;
  }
  if (const Decoded d = openImage(path, bytes); d.decoder) {
    checkOutputHolds(d.width, d.height);
    return;
  }
  int width = 0, height = 0, channels = 0;
  if (!isTga(bytes, &width, &height, &channels)) throw ToolError(path, unreadable);
  checkTgaHeader(path, bytes, width, height);
  checkOutputHolds(width, height);
}

namespace {

Picture decodePicture(const std::string& path, const std::vector<uint8_t>& bytes, bool asMask) {
  Decoded d = openImage(path, bytes);
  if (!d.decoder) return decodeTga(path, bytes, asMask);
  WICPixelFormatGUID format;
  check(d.frame->GetPixelFormat(&format), path, "cannot decode the image");
  const Target target = asMask ? Target{FILTERHOST_LAYOUT_GREY, 8} : targetFor(d.frame.Get(), format);

  Picture picture;
  picture.width = static_cast<int>(d.width);
  picture.height = static_cast<int>(d.height);
  picture.layout = target.layout;
  picture.bitsPerChannel = target.bits;
  picture.samples.resize(picture.rowBytes() * d.height);
  const WICPixelFormatGUID wanted = wicPixelFormat(target.layout, target.bits);
  if (!copyConverted(d.frame.Get(), format, wanted, picture.rowBytes(), picture.samples) &&
      !copyByWayOfColour(d.frame.Get(), format, picture))
    throw ToolError(path, "cannot convert the image's pixels");

  // The imaging component gives the pixels as stored; the tool writes them upright, with an
  // orientation of 1 in the metadata it carries.
  GUID container{};
  if (FAILED(d.decoder->GetContainerFormat(&container))) return picture;
  if (container == GUID_ContainerFormatJpeg)
    orientation::makeUpright(picture.samples, picture.width, picture.height, picture.pixelBytes(),
                             orientation::readJpegOrientation(bytes));
  else if (container == GUID_ContainerFormatTiff)
    orientation::makeUpright(picture.samples, picture.width, picture.height, picture.pixelBytes(),
                             orientation::readTiffOrientation(bytes));
  return picture;
}

}  // namespace

Picture readPicture(const std::string& path, const std::vector<uint8_t>& bytes) {
  return decodePicture(path, bytes, false);
}
Picture readMask(const std::string& path) { return decodePicture(path, files::readWholeFile(path), true); }

PictureFormat formatForOutput(const std::string& path) {
  const std::string extension = files::extension(path);
  if (extension == "png") return PictureFormat::png;
  if (extension == "jpg" || extension == "jpeg") return PictureFormat::jpeg;
  if (extension == "tif" || extension == "tiff") return PictureFormat::tiff;
  if (extension == "bmp") return PictureFormat::bmp;
  throw ToolError(path, "cannot write ." + extension + " files; name the output .png, .jpg, .tif or .bmp");
}
