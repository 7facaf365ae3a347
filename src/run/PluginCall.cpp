// On x64 the guard is a small assembly frame whose unwind data names the C runtime's
// __C_specific_handler with one scope entry, the same tables a __try/__except of MSVC produces.
// GCC has no __try, and its own C++ handler lets hardware faults pass, so this is the way to
// catch them that holds on Windows x64 and under Wine alike.
#include "run/PluginCall.h"

#include <cstring>

#include "run/PluginStack.h"

extern "C" DWORD filterhost_guarded_invoke(void (*function)(void*), void* context, PluginFault* fault);

#if defined(__x86_64__)

asm(R"(
    .text
    .p2align 4
    .globl filterhost_guarded_invoke
    .def filterhost_guarded_invoke; .scl 2; .type 32; .endef
    .seh_proc filterhost_guarded_invoke
filterhost_guarded_invoke:
    pushq %rbp
    .seh_pushreg %rbp
    movq %rsp, %rbp
    .seh_setframe %rbp, 0
    subq $48, %rsp
    .seh_stackalloc 48
    .seh_endprologue
    movq %r8, -8(%rbp)          /* the fault record; the filter finds it through the frame */
    movq %rcx, %rax
    movq %rdx, %rcx
.Lfh_begin:
    callq *%rax
    nop
.Lfh_end:
    xorl %eax, %eax
.Lfh_return:
    movq %rbp, %rsp
    popq %rbp
    retq
.Lfh_handler:                   /* reached through RtlUnwindEx with this frame restored */
    movl $1, %eax
    jmp .Lfh_return
    .seh_handler __C_specific_handler, @except
    .seh_handlerdata
    .long 1
    .rva .Lfh_begin, .Lfh_end, filterhost_guard_filter, .Lfh_handler
    .text
    .seh_endproc
)");

// The scope's filter: __C_specific_handler calls it with the exception and the frame address.
extern "C" LONG filterhost_guard_filter(EXCEPTION_POINTERS* pointers, void* frame) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  const DWORD code = record->ExceptionCode;
  // GCC's own C++ throw, unwind and forced-unwind codes go on to GCC's handlers.
  if ((code & 0x00FFFFFF) == 0x474343 && (code >> 24) >= 0x20 && (code >> 24) <= 0x22) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  describeFault(*record, *reinterpret_cast<PluginFault**>(static_cast<char*>(frame) - 8));
  return EXCEPTION_EXECUTE_HANDLER;
}
#endif  // the 32-bit guard is in GuardedInvoke32.cpp

void describeFault(const EXCEPTION_RECORD& record, PluginFault* fault) noexcept {
  fault->code = record.ExceptionCode;
  fault->flags = record.ExceptionFlags;
  fault->address = record.ExceptionAddress;
  fault->parameterCount =
      record.NumberParameters <= EXCEPTION_MAXIMUM_PARAMETERS ? record.NumberParameters : EXCEPTION_MAXIMUM_PARAMETERS;
  std::memcpy(fault->parameters, record.ExceptionInformation, fault->parameterCount * sizeof(ULONG_PTR));
}

namespace {
// Owns nothing with a destructor: on a fault this frame is left without running any.
struct SelectorCall {
  PluginEntry entry;
  int16_t selector;
  FilterRecord* record;
  intptr_t* data;
  int16_t* result;
  bool threw;
};

void callSelector(void* context) {
  auto* call = static_cast<SelectorCall*>(context);
  // A C++ exception that a plug-in built with this compiler family lets out of its entry point
  // is caught here, where its own frames have unwound normally; letting it go on would end the
  // process at the noexcept boundary of the guard.
  try {
    call->entry(call->selector, call->record, call->data, call->result);
  } catch (...) {
    call->threw = true;
  }
}
}  // namespace

namespace {
// The guard itself, on whatever stack the caller is on.
PluginFault callGuardedHere(void (*function)(void*), void* context) noexcept {
  PluginFault fault;
  if (filterhost_guarded_invoke(function, context, &fault) != 0) {
    if (fault.code == 0) fault.code = static_cast<DWORD>(EXCEPTION_NONCONTINUABLE_EXCEPTION);
    if (fault.code == EXCEPTION_STACK_OVERFLOW) run::pluginstack::rearmAfterOverflow();
  }
  return fault;
}

struct StackHop {
  void (*function)(void*);
  void* context;
  PluginFault fault;
};

void guardedOnPluginStack(void* context) {
  auto* hop = static_cast<StackHop*>(context);
  hop->fault = callGuardedHere(hop->function, hop->context);
}
}  // namespace

PluginFault callGuarded(void (*function)(void*), void* context) noexcept {
  if (run::pluginstack::active()) return callGuardedHere(function, context);
  StackHop hop{function, context, {}};
  try {
    run::pluginstack::run(guardedOnPluginStack, &hop);
  } catch (...) {
    // guardedOnPluginStack throws nothing; this only keeps the noexcept promise.
  }
  return hop.fault;
}

PluginFault callPluginGuarded(PluginEntry entry, int16_t selector, FilterRecord* record, intptr_t* data,
                              int16_t* result) noexcept {
  SelectorCall call{entry, selector, record, data, result, false};
  PluginFault fault = callGuarded(callSelector, &call);
  if (!fault.raised() && call.threw) fault.code = pluginCppExceptionCode;
  return fault;
}
