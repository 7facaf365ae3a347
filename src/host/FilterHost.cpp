// The exported base class, the factory and the library entry point.
#include "host/FilterHostInternal.h"

HINSTANCE libraryModuleHandle = nullptr;

FilterHost::FilterHost() = default;
FilterHost::FilterHost(const FilterHost&) = default;
FilterHost& FilterHost::operator=(const FilterHost&) = default;
FilterHost::~FilterHost() = default;

extern "C" FilterHost* getFilterHost() { return new FilterHostInternal(); }

// Stores the module handle for every reason code; nothing else is set up when the library loads.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD /*reason*/, LPVOID /*reserved*/) {
  libraryModuleHandle = instance;
  return TRUE;
}
