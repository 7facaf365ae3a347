// The UI hooks suite: the record's own event, display, progress and abort procedures, and what
// a plug-in's windows need from the host: the window that owns them, the cursor, a tick count.
#include <windows.h>

#include "run/CurrentRun.h"
#include "run/DialogOwner.h"
#include "run/RunContext.h"
#include "suites/Suites.h"
#include "support/Win32Handles.h"

namespace suites {
namespace {

// The window that owns the plug-in's windows in the run in progress: the application's, or the
// foreground window when it gave none, as the record's platformData says; 0 outside a run.
intptr_t mainAppWindow() noexcept {
  const RunContext* run = currentRun();
  if (run == nullptr) return 0;
  return reinterpret_cast<intptr_t>(dialogOwner(static_cast<HWND>(run->ownerWindow)));
}

// A platform cursor, or the arrow for null; anything that is not a cursor is refused.
SPErr setCursor(void* cursor) noexcept {
  HCURSOR shown = cursor != nullptr ? static_cast<HCURSOR>(cursor) : LoadCursor(nullptr, IDC_ARROW);
  ICONINFO info{};
  if (!GetIconInfo(shown, &info)) return kSPBadParameterError;
  // The cursor's bitmaps are copies made for the caller.
  const support::win32::GdiObject mask(info.hbmMask), colour(info.hbmColor);
  SetCursor(shown);
  return kSPNoError;
}

uint32_t tickCount() noexcept { return static_cast<uint32_t>(GetTickCount64() * 60 / 1000); }

// The name comes as a handle of the string suite, which this host does not offer.
SPErr getPluginName(void* /*plugInRef*/, void** name) noexcept {
  if (name == nullptr) return kSPBadParameterError;
  return kSPUnimplementedError;
}

}  // namespace

const UIHooksSuite1 uiHooksSuite1 = {
    processEvent, displayPixels, progress, testAbort, mainAppWindow, setCursor, tickCount, getPluginName,
};

}  // namespace suites
