// The plug-in stack: one fiber for the process, made on first use. Only one thread calls the
// library at a time, so one fiber serves every thread; a second thread arriving while it is in
// use runs on its own stack instead of waiting.
#include "run/PluginStack.h"

#include <windows.h>
#include <malloc.h>

#include <exception>

namespace run::pluginstack {
namespace {

constexpr SIZE_T reservedBytes = 8 * 1024 * 1024;  // eight times what plug-ins are built to expect
constexpr SIZE_T committedBytes = 64 * 1024;
// What the exception dispatcher and the guard's handler have left when an overflow is reported.
constexpr ULONG overflowReserve = 64 * 1024;
constexpr SIZE_T pageBytes = 4096;

struct Call {
  void (*function)(void*);
  void* context;
  std::exception_ptr error;
  LPVOID caller;
};

LPVOID stackFiber = nullptr;
Call* pendingCall = nullptr;
bool inUse = false;
char* guardPage = nullptr;  // the page of our own overflow guard
bool ownGuard = false;      // true where the stack is committed whole and our guard is the one

// Where the system commits a thread's whole stack up front (Wine does), its guard page never
// moves down and an overflow is reported on the last page, with no room to dispatch it. A guard
// page of our own just above the reserve makes the overflow arrive while the reserve is free.
// Where stacks grow page by page (Windows), that page is not committed yet and the guarantee set
// by SetThreadStackGuarantee does the same.
void armGuard() noexcept {
  if (guardPage == nullptr) {
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(&region, &region, sizeof region) == 0) return;
    guardPage = static_cast<char*>(region.AllocationBase) + 2 * pageBytes + overflowReserve;
  }
  MEMORY_BASIC_INFORMATION page{};
  if (VirtualQuery(guardPage, &page, sizeof page) == 0 || page.State != MEM_COMMIT) return;
  ownGuard = true;
  if ((page.Protect & PAGE_GUARD) != 0) return;
  DWORD previous = 0;
  VirtualProtect(guardPage, pageBytes, PAGE_READWRITE | PAGE_GUARD, &previous);
}

void WINAPI fiberMain(void*) {
  ULONG guarantee = overflowReserve;
  SetThreadStackGuarantee(&guarantee);
  armGuard();
  for (;;) {
    Call* call = pendingCall;
    try {
      call->function(call->context);
    } catch (...) {
      call->error = std::current_exception();
    }
    SwitchToFiber(call->caller);
  }
}

bool onStackFiber() noexcept { return stackFiber != nullptr && IsThreadAFiber() && GetCurrentFiber() == stackFiber; }

}  // namespace

bool active() noexcept { return inUse && onStackFiber(); }

void run(void (*function)(void*), void* context) {
  if (inUse) {
    // Either this is the plug-in stack already, or another thread holds it.
    function(context);
    return;
  }
  const bool callerIsFiber = IsThreadAFiber() != FALSE;
  LPVOID caller = callerIsFiber ? GetCurrentFiber() : ConvertThreadToFiberEx(nullptr, FIBER_FLAG_FLOAT_SWITCH);
  if (caller == nullptr) {
    function(context);
    return;
  }
  if (stackFiber == nullptr) {
    stackFiber = CreateFiberEx(committedBytes, reservedBytes, FIBER_FLAG_FLOAT_SWITCH, fiberMain, nullptr);
  }
  if (stackFiber == nullptr) {
    if (!callerIsFiber) ConvertFiberToThread();
    function(context);
    return;
  }
  Call call{function, context, nullptr, caller};
  pendingCall = &call;
  inUse = true;
  SwitchToFiber(stackFiber);
  inUse = false;
  pendingCall = nullptr;
  if (!callerIsFiber) ConvertFiberToThread();
  if (call.error) std::rethrow_exception(call.error);
}

void rearmAfterOverflow() noexcept {
  // On the plug-in stack with our own guard, that guard is set again. Elsewhere the C runtime's
  // reset gives the system's guard page back; on a stack committed whole it would put a guard
  // at the current page instead, which turns every later deep call into a fault per page.
  if (active() && ownGuard) {
    armGuard();
  } else {
    _resetstkoflw();
  }
}

void release() noexcept {
  if (stackFiber != nullptr && !inUse) {
    DeleteFiber(stackFiber);
    stackFiber = nullptr;
    guardPage = nullptr;
    ownGuard = false;
  }
}

}  // namespace run::pluginstack
