// user32 is loaded here, on first use, rather than imported: the tool's commands that show no
// window (list, state, a run with a saved state) then never load it and the display driver.
#include "OwnerWindow.h"

#include <cstdlib>

namespace {

using RegisterClassProc = ATOM(WINAPI*)(const WNDCLASSEXW*);
using CreateWindowProc = HWND(WINAPI*)(DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE,
                                       LPVOID);

template <typename Function>
Function exported(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

HWND makeOwner() {
  const HMODULE user32 = LoadLibraryW(L"user32.dll");
  if (user32 == nullptr) return nullptr;
  const auto registerClass = exported<RegisterClassProc>(user32, "RegisterClassExW");
  const auto createWindow = exported<CreateWindowProc>(user32, "CreateWindowExW");
  const auto defaultProcedure = exported<WNDPROC>(user32, "DefWindowProcW");
  if (registerClass == nullptr || createWindow == nullptr || defaultProcedure == nullptr) return nullptr;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = defaultProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"ApplyFilterOwner";
  if (registerClass(&windowClass) == 0) return nullptr;
  // Never shown: a top-level window with no size, off the task bar (a tool window).
  return createWindow(WS_EX_TOOLWINDOW, windowClass.lpszClassName, L"apply-filter", WS_POPUP, 0, 0, 0, 0, nullptr,
                      nullptr, windowClass.hInstance, nullptr);
}

bool runningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool present(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

}  // namespace

HWND ownerWindow() {
  if (HWND console = GetConsoleWindow()) return console;
  static const HWND own = makeOwner();
  return own;
}

bool displayAvailable() { return !runningUnderWine() || present("DISPLAY") || present("WAYLAND_DISPLAY"); }
