// The about selector: the only call a plug-in gets without a filter record or an image. The
// module is loaded for the call and released after it, unless the plug-in faulted: then its
// code is left alone, loaded, as a faulted instance is.
#include "engine/AboutBox.h"

#include <iterator>
#include <string>

#include "engine/ModuleLoading.h"
#include "run/DialogOwner.h"
#include "run/FaultDetails.h"
#include "suites/Suites.h"

namespace {

// Some plug-ins take every record for a filter record before they look at the selector: the
// about record sits at the start of a zeroed block the size of a filter record and more, so
// that such reads find zeros instead of running off the end.
union AboutBlock {
  AboutRecord record;
  uint8_t bytes[1024];
};
static_assert(sizeof(AboutBlock) >= sizeof(FilterRecord), "room for a filter record's reads");

// Top-level windows created on this thread while the plug-in's about call runs. The hook is the
// thread's own, and so is the record it notes them in, set for the call's length.
struct OpenedWindows {
  int count = 0;
  HWND first[16] = {};  // checked after the call: a box left open keeps its module loaded
};
thread_local OpenedWindows* noting = nullptr;

LRESULT CALLBACK noteTopLevelWindows(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND && noting != nullptr) {
    OpenedWindows& opened = *noting;
    const auto* create = reinterpret_cast<const CBT_CREATEWNDW*>(lParam)->lpcs;
    if (create != nullptr && (create->style & WS_CHILD) == 0) {
      if (opened.count < static_cast<int>(std::size(opened.first)))
        opened.first[opened.count] = reinterpret_cast<HWND>(wParam);
      ++opened.count;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

bool anyStillOpen(const OpenedWindows& opened) {
  const int noted = opened.count < static_cast<int>(std::size(opened.first))
                        ? opened.count
                        : static_cast<int>(std::size(opened.first));
  for (int i = 0; i < noted; ++i) {
    if (IsWindow(opened.first[i])) return true;
  }
  return false;
}

}  // namespace

AboutResult callAbout(const std::string& modulePath, const std::string& entryPoint, HWND owner) {
  AboutResult result;
  PluginModule module = loadPluginModule(modulePath.c_str());
  PluginEntry pluginEntry = nullptr;
  if (module) {
    pluginEntry =
        reinterpret_cast<PluginEntry>(reinterpret_cast<void*>(GetProcAddress(module.get(), entryPoint.c_str())));
  }
  if (pluginEntry == nullptr) {
    result.outcome = RunOutcome::of(RunKind::noEntryPoint);
    return result;
  }

  PlatformData platform{reinterpret_cast<intptr_t>(dialogOwner(owner))};
  AboutBlock block{};
  block.record.platformData = &platform;
  block.record.sSPBasic = &suites::basicSuite;
  intptr_t dataWord = 0;  // the about call comes before any globals the plug-in may keep

  OpenedWindows opened;
  OpenedWindows* const outer = noting;  // an About box asked for from inside another's
  noting = &opened;
  HHOOK hook = SetWindowsHookExW(WH_CBT, noteTopLevelWindows, nullptr, GetCurrentThreadId());
  int16_t pluginResult = 0;  // not looked at: a plug-in's About box has nothing to fail
  const PluginFault fault = callPluginGuarded(pluginEntry, filterSelectorAbout, reinterpret_cast<FilterRecord*>(&block),
                                              &dataWord, &pluginResult);
  if (hook != nullptr) UnhookWindowsHookEx(hook);
  noting = outer;

  if (fault.raised()) {
    result.outcome = faultedOutcome(filterSelectorAbout, fault, module.release());
    return result;  // the module stays loaded: releasing it would run its code again
  }
  // A window the plug-in left open still runs its code: then the module stays loaded.
  if (anyStillOpen(opened)) module.release();
  module.reset();
  result.shown = opened.count > 0;
  return result;
}
