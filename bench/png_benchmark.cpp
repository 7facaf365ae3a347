// PNG encoders for apply-filter's 8-bit outputs: Windows' imaging component (under Wine, its
// libpng; with its own filter choice and each fixed filter) against stb_image_write and a writer
// over zlib at several levels and filters, on a photo-like picture (gradients and a little
// noise) or the pixels of a file. Both files are decoded back and must hold the source's pixels; the figures are the
// median encode times, their ratio and the file sizes.
//   png_benchmark [width] [height] [rounds]     (defaults 4000 3000 5)
//   png_benchmark FILE [rounds]                 (the pixels of an image file, as 8-bit RGB)
#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchSupport.h"
#include "ZlibPngEncoder.h"

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

using Microsoft::WRL::ComPtr;

namespace {

// Reports a failed step with its HRESULT and hands the verdict back, so that calls can be chained
// with || and stop at the first failure, before a later call uses a pointer the failed one left
// unset.
bool ok(HRESULT hr, const char* what) {
  if (FAILED(hr)) std::printf("FAILED: %s (0x%08lX)\n", what, static_cast<unsigned long>(hr));
  return SUCCEEDED(hr);
}

// Blue, green, red a pixel, as the tool holds 8-bit colour.
std::vector<uint8_t> photoLike(int width, int height) {
  std::vector<uint8_t> bgr(static_cast<size_t>(width) * height * 3);
  // A fixed seed: the same size gives the same picture in every process, so file sizes can be
  // compared between runs.
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &bgr[(static_cast<size_t>(y) * width + x) * 3];
      noise = noise * 1664525u + 1013904223u;
      // The top three bits give 0..7, so the jitter is -4..3; one value is shared by the pixel's
      // three channels. The high bits are taken because the low bits of such a generator repeat
      // after short periods.
      const int jitter = static_cast<int>(noise >> 29) - 4;
      // The clamp keeps the jitter from wrapping in the cast. At width 4000, x = 3999 gives 254,
      // and a jitter of 3 makes 257, which is held at 255 where the bare cast would give 1.
      p[0] = static_cast<uint8_t>(std::clamp(x * 255 / width + jitter, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(y * 255 / height + jitter, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp((x + y) * 255 / (width + height) + jitter, 0, 255));
    }
  return bgr;
}

// Writes the one option into the frame's property bag. It must run between CreateNewFrame, which
// makes the bag, and the frame's Initialize, which reads it.
HRESULT setFilter(IPropertyBag2* settings, WICPngFilterOption filter) {
  if (filter == WICPngFilterUnspecified) return S_OK;
  PROPBAG2 option{};
  option.pstrName = const_cast<LPOLESTR>(L"FilterOption");
  VARIANT value;
  VariantInit(&value);
  // The option is declared as an unsigned byte, so the enum value goes into bVal under VT_UI1.
  value.vt = VT_UI1;
  value.bVal = static_cast<BYTE>(filter);
  return settings->Write(1, &option, &value);
}

// filter: a WICPngFilterOption; WICPngFilterUnspecified leaves the encoder's own choice.
std::vector<uint8_t> encodeWic(IWICImagingFactory* factory, const std::vector<uint8_t>& bgr, int width, int height,
                               WICPngFilterOption filter) {
  ComPtr<IStream> memory;
  ComPtr<IWICBitmapEncoder> encoder;
  ComPtr<IWICBitmapFrameEncode> frame;
  ComPtr<IPropertyBag2> settings;
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  // The order is the encoder's own: settings before the frame's Initialize, size and format before
  // the pixels, the frame's Commit before the encoder's. Rows are packed, width * 3 bytes each
  // with no padding. Any failure ends the chain and gives an empty vector, which main reports as a
  // failed encoder.
  if (!ok(CreateStreamOnHGlobal(nullptr, TRUE, &memory), "stream") ||
      !ok(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder), "encoder") ||
      !ok(encoder->Initialize(memory.Get(), WICBitmapEncoderNoCache), "initialize") ||
      !ok(encoder->CreateNewFrame(&frame, &settings), "frame") || !ok(setFilter(settings.Get(), filter), "filter") ||
      !ok(frame->Initialize(settings.Get()), "frame") ||
      !ok(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height)), "size") ||
      !ok(frame->SetPixelFormat(&format), "format") ||
      !ok(frame->WritePixels(static_cast<UINT>(height), static_cast<UINT>(width * 3), static_cast<UINT>(bgr.size()),
                             const_cast<BYTE*>(bgr.data())),
          "pixels") ||
      !ok(frame->Commit(), "commit") || !ok(encoder->Commit(), "commit"))
    return {};
  // The stream's length sizes the result. STATFLAG_NONAME leaves out the name, which the caller
  // would otherwise have to free.
  STATSTG stat{};
  memory->Stat(&stat, STATFLAG_NONAME);
  std::vector<uint8_t> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
  LARGE_INTEGER start{};
  // Writing has moved the stream's position, so it goes back to the start before the read. The
  // bytes are copied out because the stream frees its memory when it is released.
  memory->Seek(start, STREAM_SEEK_SET, nullptr);
  ULONG read = 0;
  memory->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
  return bytes;
}

// The callback stb_image_write hands its output to; context is the vector encodeStb passes. Adding
// at the end keeps the order should the data come in several pieces.
void append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// With the turn of blue-green-red into the red-green-blue stb takes, as the tool would do it.
std::vector<uint8_t> encodeStb(const std::vector<uint8_t>& bgr, int width, int height) {
  std::vector<uint8_t> rgb(bgr.size());
  // Swaps the outer two bytes of each pixel: 10, 20, 30 becomes 30, 20, 10.
  for (size_t i = 0; i < bgr.size(); i += 3) {
    rgb[i] = bgr[i + 2];
    rgb[i + 1] = bgr[i + 1];
    rgb[i + 2] = bgr[i];
  }
  std::vector<uint8_t> out;
  if (!stbi_write_png_to_func(append, &out, width, height, 3, rgb.data(), width * 3)) return {};
  return out;
}

// The file's pixels as blue-green-red, through the imaging component's decoder.
std::vector<uint8_t> decoded(IWICImagingFactory* factory, const std::vector<uint8_t>& file, int width, int height) {
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  ComPtr<IWICFormatConverter> converter;
  // InitializeFromMemory does not copy the bytes, so file must outlive the stream, as it does
  // within this call. The converter brings whatever format the file has to packed 24-bit
  // blue-green-red, which lets main compare results byte for byte.
  if (!ok(factory->CreateStream(&stream), "stream") ||
      !ok(stream->InitializeFromMemory(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size())), "memory") ||
      !ok(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, &decoder),
          "decoder") ||
      !ok(decoder->GetFrame(0, &frame), "frame") || !ok(factory->CreateFormatConverter(&converter), "converter") ||
      !ok(converter->Initialize(frame.Get(), GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone, nullptr, 0,
                                WICBitmapPaletteTypeCustom),
          "convert"))
    return {};
  // The buffer is sized from the caller's width and height, not from the frame, so the caller has
  // to know them beforehand.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
  if (!ok(converter->CopyPixels(nullptr, static_cast<UINT>(width * 3), static_cast<UINT>(pixels.size()), pixels.data()),
          "copy"))
    return {};
  return pixels;
}

}  // namespace

int main(int argc, char** argv) {
  // COM has to be started on this thread before CoCreateInstance can make the factory.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ComPtr<IWICImagingFactory> factory;
  if (!ok(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)), "factory"))
    return 1;
  // The first character decides: "4000" is a width, "photo.png" a file. A file name that begins
  // with a digit is therefore read as a width.
  const bool fromFile = argc > 1 && (argv[1][0] < '0' || argv[1][0] > '9');
  int width = 4000, height = 3000, rounds = 5;
  std::vector<uint8_t> source;
  if (fromFile) {
    std::vector<uint8_t> file;
    if (FILE* in = std::fopen(argv[1], "rb")) {
      for (int c; (c = std::fgetc(in)) != EOF;) file.push_back(static_cast<uint8_t>(c));
      std::fclose(in);
    }
    // This first decoder serves to learn the picture's size, which decoded() needs before it can
    // set up its buffer.
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    UINT w = 0, h = 0;
    if (file.empty() || !ok(factory->CreateStream(&stream), "stream") ||
        !ok(stream->InitializeFromMemory(file.data(), static_cast<DWORD>(file.size())), "memory") ||
        !ok(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, &decoder),
            "decoder") ||
        !ok(decoder->GetFrame(0, &frame), "frame") || !ok(frame->GetSize(&w, &h), "size"))
      return 1;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    source = decoded(factory.Get(), file, width, height);
  } else {
    width = argc > 1 ? std::atoi(argv[1]) : 4000;
    height = argc > 2 ? std::atoi(argv[2]) : 3000;
    rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    if (width < 1 || height < 1) return 2;
    source = photoLike(width, height);
  }
  // An empty source here means that decoding the input file failed.
  if (rounds < 1 || source.empty()) return 2;
  struct Encoder {
    const char* name;
    WICPngFilterOption filter;  // WICPngFilterAdaptive + 1: stb_image_write, + 2: the tool's zlib writer
    std::vector<double> times;
    std::vector<uint8_t> file;
    // The default lets the rows that are not zlib leave it out; it is read for toolMark alone.
    png::Settings tool = {};
  };
  // Both marks lie past the last real filter option, so they cannot be mistaken for one. The loop
  // below sorts them out before encodeWic, so they do not reach setFilter.
  const auto stbMark = static_cast<WICPngFilterOption>(WICPngFilterAdaptive + 1);
  const auto toolMark = static_cast<WICPngFilterOption>(WICPngFilterAdaptive + 2);
  // The plain WIC row must stay first: encoders[0] is the reference for both ratios printed at the
  // end.
  std::vector<Encoder> encoders = {{"WIC", WICPngFilterUnspecified, {}, {}},
                                   {"WIC, filter None", WICPngFilterNone, {}, {}},
                                   {"WIC, filter Sub", WICPngFilterSub, {}, {}},
                                   {"WIC, filter Paeth", WICPngFilterPaeth, {}, {}},
                                   {"stb_image_write", stbMark, {}, {}},
                                   {"zlib 1, Paeth", toolMark, {}, {}, {1, png::RowFilter::paeth}},
                                   {"zlib 3, Paeth", toolMark, {}, {}, {3, png::RowFilter::paeth}},
                                   {"zlib 4, Paeth", toolMark, {}, {}, {4, png::RowFilter::paeth}},
                                   {"zlib 5, Paeth", toolMark, {}, {}, {5, png::RowFilter::paeth}},
                                   {"zlib 6, Paeth", toolMark, {}, {}, {6, png::RowFilter::paeth}},
                                   {"zlib 3, adaptive", toolMark, {}, {}, {3, png::RowFilter::adaptive}},
                                   {"zlib 4, adaptive", toolMark, {}, {}, {4, png::RowFilter::adaptive}},
                                   {"zlib 6, adaptive", toolMark, {}, {}, {6, png::RowFilter::adaptive}},
                                   {"zlib 3, Sub", toolMark, {}, {}, {3, png::RowFilter::sub}},
                                   {"zlib 3, Up", toolMark, {}, {}, {3, png::RowFilter::up}}};
  // Each round runs every encoder once, so a slow spell of the machine is spread over them instead
  // of falling on one.
  for (int round = 0; round < rounds; ++round)
    for (Encoder& encoder : encoders) {
      // The time covers the whole path from the blue-green-red source to a finished file. The stb
      // and zlib rows thus pay for their channel swap, while WIC takes the source as it is.
      const double start = bench::seconds();
      if (encoder.filter == toolMark) {
        std::vector<uint8_t> rgb(source.size());  // the turn the tool makes too
        for (size_t i = 0; i < source.size(); i += 3) {
          rgb[i] = source[i + 2];
          rgb[i + 1] = source[i + 1];
          rgb[i + 2] = source[i];
        }
        // Each round replaces the file of the round before, so the last round's file is the one
        // checked and measured.
        encoder.file = png::encode(rgb, width, height, png::ColourType::rgb, 8, encoder.tool);
      } else {
        encoder.file = encoder.filter == stbMark ? encodeStb(source, width, height)
                                                 : encodeWic(factory.Get(), source, width, height, encoder.filter);
      }
      encoder.times.push_back(bench::seconds() - start);
    }
  std::printf("png %d x %d RGB, %d rounds, medians:\n", width, height, rounds);
  const double wicMedian = bench::median(encoders[0].times);
  for (const Encoder& encoder : encoders) {
    // Checked after all the rounds, outside the timing. PNG is lossless, so a single differing
    // byte is a failure; decoded() gives blue-green-red for the red-green-blue files too, which
    // makes them comparable with source.
    if (encoder.file.empty() || decoded(factory.Get(), encoder.file, width, height) != source) {
      std::printf("FAILED: %s: the file does not hold the source's pixels\n", encoder.name);
      return 1;
    }
    const double median = bench::median(encoder.times);
    // Below 1 is faster or smaller than WIC: a median of 1.5 s against WIC's 2 s prints 0.75.
    std::printf("  %-18s %8.3f s  %10zu bytes   time / WIC %.2f  size / WIC %.2f\n", encoder.name, median,
                encoder.file.size(), median / wicMedian,
                static_cast<double>(encoder.file.size()) / static_cast<double>(encoders[0].file.size()));
  }
  std::printf("png benchmark done\n");
  return 0;
}
