// Calls into plug-in code inside a structured-exception frame of its own, so that a fault raised
// in the plug-in (an access violation, a divide by zero, a stack overflow) comes back to the host
// as a code instead of unwinding through frames whose destructors would not run.
#ifndef FILTERHOST_RUN_PLUGINCALL_H
#define FILTERHOST_RUN_PLUGINCALL_H

#include <windows.h>

#include "interface/FilterRecord.h"

// What a guarded call caught; code 0 when the plug-in returned normally.
struct PluginFault {
  DWORD code = 0;
  DWORD flags = 0;
  void* address = nullptr;  // the faulting instruction
  DWORD parameterCount = 0;
  ULONG_PTR parameters[EXCEPTION_MAXIMUM_PARAMETERS] = {};
  bool raised() const { return code != 0; }
};

// The code under which a C++ exception that left a plug-in's entry point is reported: the
// exception object itself belongs to the plug-in's runtime and cannot travel further.
constexpr DWORD pluginCppExceptionCode = 0xE0504C47;

// Calls entry(selector, record, data, result). Every exception raised inside the plug-in is
// caught and described in the result: hardware faults and foreign exceptions by their code, a
// C++ exception of this compiler family as pluginCppExceptionCode. The call runs on the plug-in
// stack (see PluginStack.h); a stack overflow has its guard restored, so that the next one is
// caught too.
PluginFault callPluginGuarded(PluginEntry entry, int16_t selector, FilterRecord* record, intptr_t* data,
                              int16_t* result) noexcept;

// Calls function(context) inside the same guard, for host code that must read memory a plug-in
// handed over (a pointer left in the record): a fault there comes back as a code, not a crash.
PluginFault callGuarded(void (*function)(void*), void* context) noexcept;

// Fills fault from the exception record that a guard's handler was given; used by the guards of
// both address sizes.
void describeFault(const EXCEPTION_RECORD& record, PluginFault* fault) noexcept;

#endif
