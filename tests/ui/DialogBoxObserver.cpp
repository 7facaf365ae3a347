// Rewrites one entry of filterhost.dll's import address table in this process so that its
// DialogBoxParamW calls pass through a recorder on their way to the real user32 function.
#include "DialogBoxObserver.h"

#include <cstring>

namespace uitest {
namespace {

using DialogBoxParamFunction = INT_PTR(WINAPI*)(HINSTANCE, LPCWSTR, HWND, DLGPROC, LPARAM);

// Null until the import slot is patched, so it also tells whether the observer is installed.
DialogBoxParamFunction realDialogBoxParam = nullptr;
DialogBoxCall lastCall;

INT_PTR WINAPI recordingDialogBoxParam(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC procedure,
                                       LPARAM initParam) {
  DialogBoxCall call;
  call.made = true;
  call.instance = instance;
  call.templateName = reinterpret_cast<ULONG_PTR>(templateName);
  call.parent = parent;
  call.initParam = initParam;
  call.procedure = procedure;
  call.result = realDialogBoxParam(instance, templateName, parent, procedure, initParam);
  lastCall = call;
  return call.result;
}

// The import slot of function in module's imports from dll, or null.
void** findImportSlot(HMODULE module, const char* dll, const char* function) {
  auto* base = reinterpret_cast<unsigned char*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0) return nullptr;
  for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress); import->Name != 0;
       ++import) {
    if (_stricmp(reinterpret_cast<const char*>(base + import->Name), dll) != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA64*>(base + import->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA64*>(base + import->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL64(names->u1.Ordinal)) continue;
      auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
        return reinterpret_cast<void**>(&slots->u1.Function);
    }
  }
  return nullptr;
}

}  // namespace

bool observeLibraryDialogs() {
  // Patching twice would save the recorder as the real function, and it would then call itself
  // without end.
  if (realDialogBoxParam != nullptr) return true;
  // Finds the DLL only if it is already loaded; it does not load it.
  HMODULE library = GetModuleHandleA("filterhost.dll");
  if (library == nullptr) return false;
  void** slot = findImportSlot(library, "user32.dll", "DialogBoxParamW");
  if (slot == nullptr) return false;
  DWORD previous = 0;
  if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &previous)) return false;
  // Saved before the slot changes, because the recorder calls through this pointer.
  realDialogBoxParam = reinterpret_cast<DialogBoxParamFunction>(*slot);
  *slot = reinterpret_cast<void*>(&recordingDialogBoxParam);
  // VirtualProtect fails without a place for the old protection, so previous serves as both
  // arguments.
  VirtualProtect(slot, sizeof *slot, previous, &previous);
  return true;
}

void resetLastDialogCall() { lastCall = DialogBoxCall{}; }
DialogBoxCall lastDialogCall() { return lastCall; }

}  // namespace uitest
