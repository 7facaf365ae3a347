// The exported base class, the factory and the library entry point.
#include <new>

#include "run/PluginStack.h"
#include "host/FilterHostInternal.h"

HINSTANCE libraryModuleHandle = nullptr;

FilterHost::FilterHost() = default;
FilterHost::FilterHost(const FilterHost&) = default;
FilterHost& FilterHost::operator=(const FilterHost&) = default;
FilterHost::~FilterHost() = default;

// Every FilterHost is a FilterHostInternal: nothing but the factory below makes one.
namespace {
FilterHostInternal& self(FilterHost* host) { return *static_cast<FilterHostInternal*>(host); }
const FilterHostInternal& self(const FilterHost* host) { return *static_cast<const FilterHostInternal*>(host); }
}  // namespace

void FilterHost::setIsolation(FilterHostIsolation isolation) {
  self(this).isolationSettings.outOfProcess = isolation == FilterHostIsolation::outOfProcess;
}
FilterHostIsolation FilterHost::isolation() const {
  return self(this).isolationSettings.outOfProcess ? FilterHostIsolation::outOfProcess : FilterHostIsolation::inProcess;
}
void FilterHost::setWorkerTimeout(unsigned milliseconds) { self(this).isolationSettings.timeoutMs = milliseconds; }
void FilterHost::setRunTimeout(unsigned milliseconds, void (*hung)(void*, const char*, unsigned), void* user) {
  self(this).runTimeoutMs = milliseconds;
  self(this).hangHandler = HangHandler{hung, user};
}

namespace {
bool setColour(int32_t& field, int rgb) {
  if (rgb != FilterHost::noFilterColour && (rgb < 0 || rgb > 0xFFFFFF)) return false;
  field = rgb == FilterHost::noFilterColour ? noColour : rgb;
  return true;
}
}  // namespace

bool FilterHost::setForegroundColour(int rgb) { return setColour(self(this).colours.foreground, rgb); }
bool FilterHost::setBackgroundColour(int rgb) { return setColour(self(this).colours.background, rgb); }

// Null when memory is short; nothing is thrown to the application.
extern "C" FilterHost* getFilterHost() { return new (std::nothrow) FilterHostInternal(); }

extern "C" const char* getFilterHostVersion() { return FILTERHOST_VERSION_STRING; }

// What an application's own FilterHost class inherits for the operations added later.
bool FilterHost::reapplyWithOwner(ImageBuffer* image, HWND /*owner*/) { return reapply(image); }
int FilterHost::setStateWithOwner(const unsigned char* blob, HWND /*owner*/) { return setState(blob); }
int FilterHost::showAbout(int /*index*/, HWND /*owner*/) { return aboutFailedNoFilter; }
void FilterHost::setListener(FilterHostListener* /*listener*/) {}
void FilterHost::requestCancel() {}
bool FilterHost::reapplyImage(const ImageDescription* /*image*/, HWND /*owner*/) { return false; }
bool FilterHost::selectAndApplyImage(const ImageDescription* /*image*/, HWND /*parent*/) { return false; }

// Stores the module handle for every reason code; nothing else is set up when the library loads.
// Released with FreeLibrary (not at process exit, when other threads may be gone mid-way), the
// library gives back the plug-in stack.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  libraryModuleHandle = instance;
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) run::pluginstack::release();
  return TRUE;
}
