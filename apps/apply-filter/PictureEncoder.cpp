// Writing pictures through the Windows imaging component: each format gets the picture in the
// deepest pixel format its encoder keeps, and stderr hears of any depth or alpha it lost. BMP and
// JPEG are written by the tool.
// The metadata is written by the tool too: under Wine the TIFF and PNG frames' metadata writers
// answer every write with E_NOTIMPL, the BMP frame has none, no frame takes a colour context
// (E_NOTIMPL) and the BMP decoder gives none back.
#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstring>

#include "ImageMetadata.h"
#include "JpegEncoder.h"
#include "Picture.h"
#include "TiffEncoder.h"
#include "ToolError.h"
#include "Wic.h"
#include "filterhost/filterhost_c.h"

using Microsoft::WRL::ComPtr;

namespace {

// Success codes other than S_OK pass as well; only a failure throws. The code is printed as eight
// hex digits, so with its prefix and the closing zero it takes 11 of the 16 bytes.
void check(HRESULT hr, const std::string& path) {
  if (FAILED(hr)) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    throw ToolError(path, std::string("cannot encode the image (imaging error ") + text + ")");
  }
}

// Each format's container and its encoder's class.
struct Codec {
  GUID container;
  CLSID encoder;
};

Codec codecOf(PictureFormat format) {
  switch (format) {
    case PictureFormat::png: return {GUID_ContainerFormatPng, CLSID_WICPngEncoder};
    case PictureFormat::jpeg: return {GUID_ContainerFormatJpeg, CLSID_WICJpegEncoder};
    case PictureFormat::tiff: return {GUID_ContainerFormatTiff, CLSID_WICTiffEncoder};
    case PictureFormat::bmp: return {GUID_ContainerFormatBmp, CLSID_WICBmpEncoder};
  }
  // Reached only with a value outside the enumerators, so that every path returns a codec.
  return {GUID_ContainerFormatPng, CLSID_WICPngEncoder};
}

// The encoder of the format's class, else whichever the imaging component finds for it.
HRESULT createEncoder(IWICImagingFactory* factory, PictureFormat format, ComPtr<IWICBitmapEncoder>& encoder) {
  const Codec codec = codecOf(format);
  encoder = makeEncoder(codec.encoder);
  return encoder ? S_OK : factory->CreateEncoder(codec.container, nullptr, &encoder);
}

// The name used in the stderr lines of encodePicture. That function hands BMP and JPEG to their
// own writers first, so in practice it asks for PNG or TIFF.
const char* formatName(PictureFormat format) {
  switch (format) {
    case PictureFormat::png: return "PNG";
    case PictureFormat::jpeg: return "JPEG";
    case PictureFormat::tiff: return "TIFF";
    case PictureFormat::bmp: return "BMP";
  }
  return "";
}

// A form the tool can write its samples in: the layouts readPicture makes.
struct Form {
  int layout;
  int bits;
  bool alpha() const { return layout == FILTERHOST_LAYOUT_BGRA || layout == FILTERHOST_LAYOUT_RGBA; }
};

// The forms to offer the encoder, best first; the first it keeps is written.
std::vector<Form> candidates(const Picture& p, PictureFormat format) {
  // The 8-bit colour fallback, with alpha only if the picture has it; the plain BGR form that
  // follows it in each list is the last resort, which gives alpha up.
  const Form colour8{p.hasAlpha() ? FILTERHOST_LAYOUT_BGRA : FILTERHOST_LAYOUT_BGR, 8};
  if (format == PictureFormat::bmp) return {colour8, {FILTERHOST_LAYOUT_BGR, 8}};
  std::vector<Form> forms;
  if (p.layout == FILTERHOST_LAYOUT_GREY_ALPHA) {
    // Grey with alpha is never offered as it stands but widened to four channels at the same
    // depth. A 16-bit one yields RGBA 16, BGRA 8, BGR 8; a 16-bit grey without alpha yields grey
    // 16, RGB 16, BGR 8, BGR 8. A repeated offer does no harm, and the list is never empty, which
    // encodePicture relies on when it takes the front.
    forms.push_back({p.bitsPerChannel == 16 ? FILTERHOST_LAYOUT_RGBA : FILTERHOST_LAYOUT_BGRA, p.bitsPerChannel});
  } else {
    forms.push_back({p.layout, p.bitsPerChannel});
  }
  // Some encoders refuse 16-bit grey; RGB at 16 bits keeps every value.
  if (p.layout == FILTERHOST_LAYOUT_GREY && p.bitsPerChannel == 16) forms.push_back({FILTERHOST_LAYOUT_RGB, 16});
  forms.push_back(colour8);
  forms.push_back({FILTERHOST_LAYOUT_BGR, 8});
  return forms;
}

// The picture's samples in another form: 16 to 8 bits by (v x 255 + 32767) / 65535, 8 to 16 by
// v x 257, grey widened to three equal channels, alpha added opaque or left out.
std::vector<uint8_t> samplesIn(const Picture& p, const Form& form) {
  // Each pixel passes through 16-bit r, g, b, a, whatever the two depths are, so one loop serves
  // all pairs of forms. An 8-bit sample survives the round trip exactly: 128 becomes 32896, and
  // (32896 x 255 + 32767) / 65535 is 128 again.
  const int inChannels = p.channels();
  const bool inDeep = p.bitsPerChannel == 16;
  // A picture without samples, made only to let channels() and rowBytes() work out the target's
  // geometry.
  const Picture shape{p.width, p.height, form.layout, form.bits, {}};
  const int outChannels = shape.channels();
  std::vector<uint8_t> out(shape.rowBytes() * static_cast<size_t>(p.height));
  const size_t count = static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
  // Returns the sample on the 0..65535 scale. 16-bit samples are copied out with memcpy because
  // they lie in a byte vector, which must not be read through a uint16_t pointer.
  auto read = [&](size_t pixel, int channel) -> uint32_t {
    const size_t at = (pixel * inChannels + channel) * (inDeep ? 2 : 1);
    if (!inDeep) return p.samples[at] * 257u;
    uint16_t v;
    std::memcpy(&v, p.samples.data() + at, 2);
    return v;
  };
  for (size_t pixel = 0; pixel < count; ++pixel) {
    // Alpha starts fully opaque and is replaced only when the source has an alpha channel.
    uint32_t r, g, b, a = 65535;
    if (p.isGrey()) {
      r = g = b = read(pixel, 0);
      if (inChannels == 2) a = read(pixel, 1);
    } else {
      const bool bgr = p.layout == FILTERHOST_LAYOUT_BGR || p.layout == FILTERHOST_LAYOUT_BGRA;
      r = read(pixel, bgr ? 2 : 0);
      g = read(pixel, 1);
      b = read(pixel, bgr ? 0 : 2);
      if (inChannels == 4) a = read(pixel, 3);
    }
    uint32_t values[4];
    // The form must not be grey with alpha: it would land in the default case and get red and
    // green as its two channels. The callers here pass grey, three-channel or four-channel forms
    // only.
    switch (form.layout) {
      // The weights add up to 1000, so a grey source, with r = g = b, comes out unchanged: (1000 x
      // v + 500) / 1000 = v. The largest sum, 65535500, fits in 32 bits.
      case FILTERHOST_LAYOUT_GREY: values[0] = (299 * r + 587 * g + 114 * b + 500) / 1000; break;
      case FILTERHOST_LAYOUT_BGR:
      case FILTERHOST_LAYOUT_BGRA: values[0] = b, values[1] = g, values[2] = r, values[3] = a; break;
      default: values[0] = r, values[1] = g, values[2] = b, values[3] = a; break;
    }
    // Only the target's own channels are copied; for a three-channel form the alpha in values[3]
    // is simply left behind, without blending the colour against a background.
    for (int c = 0; c < outChannels; ++c) {
      if (form.bits == 8) {
        // Adding 32767 rounds to nearest. The largest product, 65535 x 255, stays well within 32
        // bits.
        out[pixel * outChannels + c] = static_cast<uint8_t>((values[c] * 255 + 32767) / 65535);
      } else {
        const auto v = static_cast<uint16_t>(values[c]);
        std::memcpy(out.data() + (pixel * outChannels + c) * 2, &v, 2);
      }
    }
  }
  return out;
}

// What a pixel format can hold, as far as the warnings in encodePicture need it.
struct FormatFacts {
  UINT bitsPerChannel = 8;
  bool alpha = false;
};

// Bits per channel is the whole pixel divided by its channels, rounded down: 48 bits over 3
// channels gives 16. A format that is not known, or has no channel count, keeps the defaults of 8
// bits and no alpha.
FormatFacts factsOf(const WICPixelFormatGUID& format) {
  FormatFacts facts;
  const PixelFormatFacts known = pixelFormatFacts(format);
  if (known.known && known.channelCount > 0) {
    facts.bitsPerChannel = known.bitsPerPixel / known.channelCount;
    facts.alpha = known.transparent;
  }
  return facts;
}

// Some WIC implementations store 16-bit PNG samples without turning them into the file's
// big-endian order. One pixel written and read back tells; the samples are then swapped first.
bool pngEncoderNeedsSwappedSamples() {
  static const bool swaps = [] {
    IWICImagingFactory* f = wicFactory();
    ComPtr<IStream> memory;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> decoded;
    uint16_t pixel[3] = {0x0102, 0x0304, 0x0506}, back[3] = {};
    WICPixelFormatGUID format = GUID_WICPixelFormat48bppRGB;
    LARGE_INTEGER start{};
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &memory)) ||
        FAILED(createEncoder(f, PictureFormat::png, encoder)) ||
        FAILED(encoder->Initialize(memory.Get(), WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(&frame, nullptr)) || FAILED(frame->Initialize(nullptr)) ||
        FAILED(frame->SetSize(1, 1)) || FAILED(frame->SetPixelFormat(&format)) ||
        format != GUID_WICPixelFormat48bppRGB || FAILED(frame->WritePixels(1, 6, 6, reinterpret_cast<BYTE*>(pixel))) ||
        FAILED(frame->Commit()) || FAILED(encoder->Commit()) || FAILED(memory->Seek(start, STREAM_SEEK_SET, nullptr)) ||
        FAILED(f->CreateDecoderFromStream(memory.Get(), nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) ||
        FAILED(decoder->GetFrame(0, &decoded)) ||
        FAILED(decoded->CopyPixels(nullptr, 6, 6, reinterpret_cast<BYTE*>(back))))
      return false;
    return back[0] == 0x0201;
  }();
  return swaps;
}

// Copies the finished file out of a stream made by CreateStreamOnHGlobal. The memory still belongs
// to the stream, so it is only locked and unlocked here, never freed.
std::vector<uint8_t> streamBytes(IStream* stream, const std::string& path) {
  HGLOBAL global = nullptr;
  check(GetHGlobalFromStream(stream, &global), path);
  // The length comes from the stream, not from the memory block, which can be larger than what was
  // written into it.
  STATSTG stat{};
  check(stream->Stat(&stat, STATFLAG_NONAME), path);
  const auto size = static_cast<size_t>(stat.cbSize.QuadPart);
  const auto* data = static_cast<const uint8_t*>(GlobalLock(global));
  if (data == nullptr) throw ToolError(path, "cannot encode the image (no memory)");
  std::vector<uint8_t> bytes(data, data + size);
  GlobalUnlock(global);
  return bytes;
}

// Appends the value's bytes as they lie in memory. The argument's type sets the width of the
// field, which is why encodeBmp spells out types such as uint16_t{1}; a changed type would shift
// every field after it.
template <typename T>
void put(std::vector<uint8_t>& out, T value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), bytes, bytes + sizeof value);  // little-endian, as BMP is
}

// BMP by hand: 24-bit, or with alpha 32-bit with a version 4 header whose masks name the alpha
// byte, which readers take as real transparency (not every imaging component writes one); with
// a colour profile a version 5 header, the profile embedded after the pixels.
std::vector<uint8_t> encodeBmp(const Picture& picture, const std::vector<uint8_t>& icc, const std::string& path) {
  if (picture.bitsPerChannel == 16)
    std::fprintf(stderr, "apply-filter: %s: BMP is written with 8 bits per channel; the image had 16\n", path.c_str());
  const bool alpha = picture.hasAlpha();
  const Form form{alpha ? FILTERHOST_LAYOUT_BGRA : FILTERHOST_LAYOUT_BGR, 8};
  const std::vector<uint8_t> samples = samplesIn(picture, form);
  const size_t pixelBytes = alpha ? 4 : 3;
  const size_t rowBytes = static_cast<size_t>(picture.width) * pixelBytes;
  const size_t stride = (rowBytes + 3) / 4 * 4;
  const size_t pixelsSize = stride * static_cast<size_t>(picture.height);
  const bool profiled = !icc.empty();
  const uint32_t infoSize = profiled ? 124 : alpha ? 108 : 40;
  const uint32_t offset = 14 + infoSize;
  if (pixelsSize > 0xFFFFFFFFull - offset - icc.size()) throw ToolError(path, "the image is too large for a BMP file");
  std::vector<uint8_t> out;
  out.reserve(offset + pixelsSize + icc.size());
  out.push_back('B');
  out.push_back('M');
  put(out, static_cast<uint32_t>(offset + pixelsSize + icc.size()));
  put(out, uint32_t{0});
  put(out, offset);
  put(out, infoSize);
  put(out, static_cast<int32_t>(picture.width));
  put(out, static_cast<int32_t>(picture.height));  // positive: bottom row first
  put(out, uint16_t{1});
  put(out, static_cast<uint16_t>(pixelBytes * 8));
  put(out, alpha ? uint32_t{3} : uint32_t{0});  // BI_BITFIELDS : BI_RGB
  put(out, static_cast<uint32_t>(pixelsSize));
  put(out, int32_t{2835});  // 72 dots per inch
  put(out, int32_t{2835});
  put(out, uint32_t{0});
  put(out, uint32_t{0});
  if (alpha || profiled) {
    for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) put(out, alpha ? mask : 0u);
    put(out, profiled ? uint32_t{0x4D424544} : uint32_t{0x73524742});  // 'MBED' (embedded) : 'sRGB'
    out.insert(out.end(), 36 + 12, 0);                                 // endpoints and gamma, unused with either
  }
  if (profiled) {
    put(out, uint32_t{4});                                   // LCS_GM_IMAGES: perceptual
    put(out, static_cast<uint32_t>(infoSize + pixelsSize));  // from the start of this header
    put(out, static_cast<uint32_t>(icc.size()));
    put(out, uint32_t{0});
  }
  for (int y = picture.height - 1; y >= 0; --y) {
    const uint8_t* row = samples.data() + static_cast<size_t>(y) * rowBytes;
    out.insert(out.end(), row, row + rowBytes);
    out.insert(out.end(), stride - rowBytes, 0);
  }
  out.insert(out.end(), icc.begin(), icc.end());
  return out;
}

// JPEG: 8-bit colour (grey as three equal channels, which the writer stores with neutral
// chroma), no alpha.
std::vector<uint8_t> encodeJpegPicture(const Picture& picture, const EncodeOptions& options, const std::string& path) {
  if (picture.bitsPerChannel == 16)
    std::fprintf(stderr, "apply-filter: %s: JPEG is written with 8 bits per channel; the image had 16\n", path.c_str());
  if (picture.hasAlpha())
    std::fprintf(stderr, "apply-filter: %s: JPEG keeps no alpha channel; the image's alpha is dropped\n", path.c_str());
  return encodeJpeg(samplesIn(picture, Form{FILTERHOST_LAYOUT_RGB, 8}), picture.width, picture.height,
                    options.jpegQuality, path);
}

}  // namespace

std::vector<uint8_t> encodePicture(const Picture& picture, PictureFormat format, const EncodeOptions& options,
                                   const metadata::Metadata& carried, const std::string& path) {
  if (format == PictureFormat::bmp) return encodeBmp(picture, carried.icc, path);
  if (format == PictureFormat::jpeg) return metadata::withMetadata(encodeJpegPicture(picture, options, path), carried);
  if (format == PictureFormat::tiff)
    return encodeTiff(picture, options.tiffDeflate ? TiffCompression::deflate : TiffCompression::none, carried, path);
  IWICImagingFactory* f = wicFactory();
  ComPtr<IStream> memory;
  check(CreateStreamOnHGlobal(nullptr, TRUE, &memory), path);
  ComPtr<IWICBitmapEncoder> encoder;
  check(createEncoder(f, format, encoder), path);
  check(encoder->Initialize(memory.Get(), WICBitmapEncoderNoCache), path);
  ComPtr<IWICBitmapFrameEncode> frame;
  ComPtr<IPropertyBag2> settings;
  check(encoder->CreateNewFrame(&frame, &settings), path);
  check(frame->Initialize(settings.Get()), path);
  check(frame->SetSize(static_cast<UINT>(picture.width), static_cast<UINT>(picture.height)), path);

  const std::vector<Form> offers = candidates(picture, format);
  Form chosen = offers.front();
  WICPixelFormatGUID answer{};
  bool kept = false;
  for (const Form& offer : offers) {
    answer = wicPixelFormat(offer.layout, offer.bits);
    check(frame->SetPixelFormat(&answer), path);
    if (answer == wicPixelFormat(offer.layout, offer.bits)) {
      chosen = offer;
      kept = true;
      break;
    }
  }
  // An encoder that keeps none of them gets the best through the imaging component's converter.
  const FormatFacts written = kept ? FormatFacts{static_cast<UINT>(chosen.bits), chosen.alpha()} : factsOf(answer);
  if (written.bitsPerChannel < static_cast<UINT>(picture.bitsPerChannel))
    std::fprintf(stderr, "apply-filter: %s: %s is written with %u bits per channel; the image had %d\n", path.c_str(),
                 formatName(format), written.bitsPerChannel, picture.bitsPerChannel);
  if (picture.hasAlpha() && !written.alpha)
    std::fprintf(stderr, "apply-filter: %s: %s keeps no alpha channel; the image's alpha is dropped\n", path.c_str(),
                 formatName(format));

  std::vector<uint8_t> samples = chosen.layout == picture.layout && chosen.bits == picture.bitsPerChannel
                                     ? picture.samples
                                     : samplesIn(picture, chosen);
  const Picture shape{picture.width, picture.height, chosen.layout, chosen.bits, {}};
  if (kept && format == PictureFormat::png && chosen.bits == 16 && pngEncoderNeedsSwappedSamples()) {
    for (size_t i = 0; i + 1 < samples.size(); i += 2) std::swap(samples[i], samples[i + 1]);
  }
  const auto stride = static_cast<UINT>(shape.rowBytes());
  const auto size = static_cast<UINT>(samples.size());
  if (kept) {
    check(frame->WritePixels(static_cast<UINT>(picture.height), stride, size, samples.data()), path);
  } else {
    ComPtr<IWICBitmap> bitmap;
    check(f->CreateBitmapFromMemory(static_cast<UINT>(picture.width), static_cast<UINT>(picture.height),
                                    wicPixelFormat(chosen.layout, chosen.bits), stride, size, samples.data(), &bitmap),
          path);
    ComPtr<IWICFormatConverter> converter;
    check(f->CreateFormatConverter(&converter), path);
    check(
        converter->Initialize(bitmap.Get(), answer, WICBitmapDitherTypeNone, nullptr, 0.0, WICBitmapPaletteTypeCustom),
        path);
    check(frame->WriteSource(converter.Get(), nullptr), path);
  }
  check(frame->Commit(), path);
  check(encoder->Commit(), path);
  return metadata::withMetadata(streamBytes(memory.Get(), path), carried);
}
