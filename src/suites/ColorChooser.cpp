// The colour-services callback: asks the user for a colour with the platform's colour chooser,
// in and out as 8-bit red, green and blue in the plug-in's colour components.
#include <windows.h>
#include <commdlg.h>

#include <cstdint>

#include "suites/Suites.h"

namespace suites {
namespace {

// CC_RGBINIT | CC_PREVENTFULLOPEN: open on the plug-in's colour, custom-colour part closed and
// its button disabled.
constexpr DWORD chooserFlags = CC_RGBINIT | CC_PREVENTFULLOPEN;
static_assert(chooserFlags == 5, "chooser flags");

// The common dialogs are loaded when a plug-in first asks for a colour, not with the library:
// linked, they bring the shell and the common controls into every process that loads the library
// (under Wine some ten more modules, and requests to the Wine server for each, at every start
// of the tool's batch workers). Only the system's copy is taken, never one beside the application.
using ChooseColorFunction = BOOL(WINAPI*)(CHOOSECOLORW*);
ChooseColorFunction chooserFunction() {
  static const ChooseColorFunction found = [] {
    // The module brings the display driver up as it loads, inside the loader's lock, and under
    // Wine a second thread making its first window call at that moment brings the driver up too:
    // each can then wait for the other. So the driver comes up first, outside the lock.
    GetDesktopWindow();
    HMODULE dialogs = LoadLibraryExW(L"comdlg32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return dialogs == nullptr ? nullptr
                              : reinterpret_cast<ChooseColorFunction>(
                                    reinterpret_cast<void*>(GetProcAddress(dialogs, "ChooseColorW")));
  }();
  return found;
}

// Only the low byte of a component counts: 300 enters as 44, -1 as 255.
BYTE lowByte(int16_t component) { return static_cast<BYTE>(static_cast<uint16_t>(component) & 0xFF); }

}  // namespace

// Serves the choose-colour selector only; every other selector returns 0 with the record
// untouched. A cancel also returns 0 and leaves the components as they were. A null record is a
// bad parameter.
OSErr colorServices(ColorServicesInfo* info) noexcept {
  if (info == nullptr) return paramErr;
  if (info->selector != plugIncolorServicesChooseColor) return noErr;

  // The chooser shows these; the array lives for this call only. White is a neutral start.
  COLORREF customColors[16];
  for (COLORREF& color : customColors) color = RGB(255, 255, 255);

  CHOOSECOLORW chooser{};
  chooser.lStructSize = sizeof(chooser);
  chooser.hwndOwner = nullptr;
  chooser.hInstance = nullptr;
  chooser.rgbResult =
      RGB(lowByte(info->colorComponents[0]), lowByte(info->colorComponents[1]), lowByte(info->colorComponents[2]));
  chooser.lpCustColors = customColors;
  chooser.Flags = chooserFlags;

  // Only a positive answer is a confirm: a chooser that could not open at all (no display) has
  // been seen to answer -1, which must not write the initial colour back as if chosen.
  const ChooseColorFunction chooseColor = chooserFunction();
  if (chooseColor != nullptr && chooseColor(&chooser) > 0) {
    info->colorComponents[0] = GetRValue(chooser.rgbResult);
    info->colorComponents[1] = GetGValue(chooser.rgbResult);
    info->colorComponents[2] = GetBValue(chooser.rgbResult);
  }
  return noErr;
}

}  // namespace suites
