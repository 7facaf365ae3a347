// The process's Windows imaging component factory, made on first use on the calling thread.
#ifndef APPLY_FILTER_WIC_H
#define APPLY_FILTER_WIC_H

#include <wincodec.h>
#include <wrl/client.h>

#include <cstdint>
#include <vector>

// Throws ToolError when the component cannot be had.
IWICImagingFactory* wicFactory();

// For a process that opens no window of its own (a batch worker): joins the multi-threaded
// apartment before the first wicFactory(). The single-threaded one, kept for the tool's own
// thread where a plug-in's dialog may need it, makes a hidden window, and under Wine that starts
// the display driver: a tenth of a second for each of many workers starting at once.
void joinMultiThreadedApartment();

// Codecs made from their class, looked up once a process. The imaging component's own choice
// (CreateDecoderFromStream, CreateEncoder, CreateComponentInfo) reads its list of codecs from
// the registry each time: under Wine some seventy requests to the Wine server an image, for
// which the processes of a parallel batch queue. Null when the class cannot be had.
Microsoft::WRL::ComPtr<IWICBitmapDecoder> makeDecoder(const CLSID& codec);
Microsoft::WRL::ComPtr<IWICBitmapEncoder> makeEncoder(const CLSID& codec);
// The decoder class for the format that an image's first bytes name (PNG, JPEG, BMP, GIF, TIFF);
// CLSID_NULL for anything else.
CLSID decoderClassFor(const std::vector<uint8_t>& bytes);

// What the imaging component says of a pixel format, asked once a format; known is false when
// it does not know the format.
struct PixelFormatFacts {
  bool known = false;
  UINT bitsPerPixel = 0;
  UINT channelCount = 0;
  bool transparent = false;
};
PixelFormatFacts pixelFormatFacts(const WICPixelFormatGUID& format);

// The pixel format that holds samples of a FILTERHOST_LAYOUT_* layout at 8 or 16 bits as they lie
// in memory. Grey + alpha has none (the imaging component knows no such format): 16-bit RGBA and
// 8-bit BGRA stand for it, and the caller converts.
WICPixelFormatGUID wicPixelFormat(int layout, int bits);

#endif
