// One imaging factory for the whole run; COM is started on the tool's only thread.
#include "Wic.h"

#include <windows.h>

#include "ToolError.h"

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
