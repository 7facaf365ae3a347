// One imaging factory for the whole run; COM is started on the thread that first needs it.
#include "Wic.h"

#include <windows.h>

#include <cstring>
#include <map>
#include <mutex>

#include "ToolError.h"
#include "filterhost/filterhost_c.h"

// The static is set once, even with several threads calling. A failure is kept as nullptr instead
// of thrown inside the initialiser, so it is not tried again and each later call throws. The
// factory is never released; callers only borrow it.
IWICImagingFactory* wicFactory() {
  static IWICImagingFactory* made = [] {
    // Changes nothing after joinMultiThreadedApartment().
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IWICImagingFactory* factory = nullptr;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))))
      factory = nullptr;
    return factory;
  }();
  if (made == nullptr) throw ToolError("", "the Windows imaging component is not available");
  return made;
}

namespace {

using Microsoft::WRL::ComPtr;

// GUID has no operator<; any consistent order will do for a map's keys.
struct GuidOrder {
  bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

// Guards the maps in makeCodec() and pixelFormatFacts(). It is not recursive, so neither may be
// called while it is held.
std::mutex cacheLock;

// Keeps the class factory of each codec, so that COM looks a class up once per Codec type. The
// result is empty when the codec cannot be made; the caller has to check.
template <typename Codec>
ComPtr<Codec> makeCodec(const CLSID& codec) {
  static std::map<CLSID, ComPtr<IClassFactory>, GuidOrder> factories;
  ComPtr<IClassFactory> factory;
  {
    std::lock_guard<std::mutex> lock(cacheLock);
    wicFactory();  // COM is started
    auto found = factories.find(codec);
    if (found == factories.end()) {
      ComPtr<IClassFactory> made;
      // A failed lookup is stored as an empty pointer and not repeated.
      if (FAILED(CoGetClassObject(codec, CLSCTX_INPROC_SERVER, nullptr, IID_PPV_ARGS(&made)))) made.Reset();
      found = factories.emplace(codec, made).first;
    }
    // The copy holds its own reference, so the instance can be created after the lock is released.
    factory = found->second;
  }
  ComPtr<Codec> instance;
  if (!factory || FAILED(factory->CreateInstance(nullptr, IID_PPV_ARGS(&instance)))) instance.Reset();
  return instance;
}

// The length is passed because a signature may contain a zero byte, as "II*\0" does. Data shorter
// than the signature does not match.
bool startsWith(const std::vector<uint8_t>& bytes, const char* signature, size_t length) {
  return bytes.size() >= length && std::memcmp(bytes.data(), signature, length) == 0;
}

}  // namespace

ComPtr<IWICBitmapDecoder> makeDecoder(const CLSID& codec) { return makeCodec<IWICBitmapDecoder>(codec); }

ComPtr<IWICBitmapEncoder> makeEncoder(const CLSID& codec) { return makeCodec<IWICBitmapEncoder>(codec); }

CLSID decoderClassFor(const std::vector<uint8_t>& bytes) {
  if (startsWith(bytes, "\x89PNG\r\n\x1a\n", 8)) return CLSID_WICPngDecoder;
  if (startsWith(bytes, "\xff\xd8\xff", 3)) return CLSID_WICJpegDecoder;
  if (startsWith(bytes, "BM", 2)) return CLSID_WICBmpDecoder;
  if (startsWith(bytes, "GIF87a", 6) || startsWith(bytes, "GIF89a", 6)) return CLSID_WICGifDecoder;
  if (startsWith(bytes, "II*\0", 4) || startsWith(bytes, "MM\0*", 4)) return CLSID_WICTiffDecoder;
  return CLSID_NULL;
}

PixelFormatFacts pixelFormatFacts(const WICPixelFormatGUID& format) {
  static std::map<GUID, PixelFormatFacts, GuidOrder> known;
  std::lock_guard<std::mutex> lock(cacheLock);
  auto found = known.find(format);
  if (found != known.end()) return found->second;
  PixelFormatFacts facts;
  ComPtr<IWICComponentInfo> info;
  ComPtr<IWICPixelFormatInfo2> formatInfo;
  // On failure the default facts are what gets cached and returned.
  if (SUCCEEDED(wicFactory()->CreateComponentInfo(format, &info)) && SUCCEEDED(info.As(&formatInfo))) {
    BOOL transparent = FALSE;
    facts.known = SUCCEEDED(formatInfo->GetBitsPerPixel(&facts.bitsPerPixel)) &&
                  SUCCEEDED(formatInfo->GetChannelCount(&facts.channelCount));
    formatInfo->SupportsTransparency(&transparent);
    facts.transparent = transparent != FALSE;
  }
  known.emplace(format, facts);
  return facts;
}

// Has to come before the thread's first wicFactory(): a thread already in a single-threaded
// apartment stays there.
void joinMultiThreadedApartment() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }

WICPixelFormatGUID wicPixelFormat(int layout, int bits) {
  const bool deep = bits == 16;
  switch (layout) {
    case FILTERHOST_LAYOUT_GREY: return deep ? GUID_WICPixelFormat16bppGray : GUID_WICPixelFormat8bppGray;
    case FILTERHOST_LAYOUT_RGB: return deep ? GUID_WICPixelFormat48bppRGB : GUID_WICPixelFormat24bppRGB;
    case FILTERHOST_LAYOUT_RGBA: return deep ? GUID_WICPixelFormat64bppRGBA : GUID_WICPixelFormat32bppRGBA;
    case FILTERHOST_LAYOUT_BGR: return GUID_WICPixelFormat24bppBGR;
    case FILTERHOST_LAYOUT_BGRA: return GUID_WICPixelFormat32bppBGRA;
    // Any other layout gets four channels with alpha, in RGBA order at 16 bits but BGRA at 8.
    default: return deep ? GUID_WICPixelFormat64bppRGBA : GUID_WICPixelFormat32bppBGRA;
  }
}
