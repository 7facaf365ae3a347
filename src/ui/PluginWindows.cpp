// Cleaning up after a plug-in that crashed with a window open. Only windows made with the
// plug-in's own instance handle are touched: the application's windows on this thread are not.
#include "ui/PluginWindows.h"

namespace {

struct Search {
  HINSTANCE module;
  HWND found[64];
  int count;
};

BOOL CALLBACK collect(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
  if (instance == search->module && search->count < 64) search->found[search->count++] = window;
  return TRUE;
}

}  // namespace

void closeWindowsOfModule(HMODULE module) noexcept {
  if (module == nullptr) return;
  Search search{module, {}, 0};
  EnumThreadWindows(GetCurrentThreadId(), collect, reinterpret_cast<LPARAM>(&search));
  for (int i = 0; i < search.count; ++i) {
    const HWND window = search.found[i];
    if (!IsWindow(window)) continue;  // went with an earlier one it belonged to
    const HWND owner = GetWindow(window, GW_OWNER);
    DestroyWindow(window);
    // A modal dialog disables its owner until it ends; this one never ended.
    if (owner != nullptr && IsWindow(owner) && !IsWindowEnabled(owner)) EnableWindow(owner, TRUE);
  }
}
