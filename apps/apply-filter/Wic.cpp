// One imaging factory for the whole run; COM is started on the tool's only thread.
#include "Wic.h"

#include <windows.h>

#include "ToolError.h"
#include "filterhost/filterhost_c.h"

IWICImagingFactory* wicFactory() {
  static IWICImagingFactory* made = [] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IWICImagingFactory* factory = nullptr;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&factory))))
      factory = nullptr;
    return factory;
  }();
  if (made == nullptr) throw ToolError("", "the Windows imaging component is not available");
  return made;
}

WICPixelFormatGUID wicPixelFormat(int layout, int bits) {
  const bool deep = bits == 16;
  switch (layout) {
    case FILTERHOST_LAYOUT_GREY: return deep ? GUID_WICPixelFormat16bppGray : GUID_WICPixelFormat8bppGray;
    case FILTERHOST_LAYOUT_RGB: return deep ? GUID_WICPixelFormat48bppRGB : GUID_WICPixelFormat24bppRGB;
    case FILTERHOST_LAYOUT_RGBA: return deep ? GUID_WICPixelFormat64bppRGBA : GUID_WICPixelFormat32bppRGBA;
    case FILTERHOST_LAYOUT_BGR: return GUID_WICPixelFormat24bppBGR;
    case FILTERHOST_LAYOUT_BGRA: return GUID_WICPixelFormat32bppBGRA;
    default: return deep ? GUID_WICPixelFormat64bppRGBA : GUID_WICPixelFormat32bppBGRA;
  }
}
