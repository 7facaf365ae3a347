// The 32-bit guard: x86 exceptions are dispatched along the chain of registration records that
// starts at fs:[0], so the guard pushes a record of its own around the call, and its handler
// unwinds the plug-in's frames (their own termination handlers run) and resumes after the call.
#if defined(__i386__)
#include <windows.h>

#include "run/PluginCall.h"

extern "C" DWORD filterhost_guarded_invoke(void (*function)(void*), void* context, PluginFault* fault);

namespace {
// The registration record as the guard lays it out on its stack; the system reads the first two
// fields, the handler the rest.
struct GuardRecord {
  GuardRecord* next;
  void* handler;
  PluginFault* fault;
  DWORD resumeStack;  // esp, ebp and the address to go on at, once the plug-in's frames are gone
  DWORD resumeFrame;
  DWORD resumeAddress;
};
static_assert(sizeof(GuardRecord) == 24, "GuardRecord as the assembly lays it out");
}  // namespace

extern "C" EXCEPTION_DISPOSITION __cdecl filterhost_guard_handler32(EXCEPTION_RECORD* record, void* frame, CONTEXT*,
                                                                    void*);

asm(R"(
    .text
    .p2align 4
    .globl _filterhost_guarded_invoke
    .def _filterhost_guarded_invoke; .scl 2; .type 32; .endef
_filterhost_guarded_invoke:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    subl $24, %esp              /* the GuardRecord */
    movl %fs:0, %eax
    movl %eax, 0(%esp)
    movl $_filterhost_guard_handler32, 4(%esp)
    movl 16(%ebp), %eax
    movl %eax, 8(%esp)
    movl %esp, 12(%esp)
    movl %ebp, 16(%esp)
    movl $.Lfh32_resume, 20(%esp)
    movl %esp, %fs:0
    pushl 12(%ebp)
    call *8(%ebp)
    addl $4, %esp
    xorl %eax, %eax
.Lfh32_leave:
    movl 0(%esp), %ecx          /* unlink the record */
    movl %ecx, %fs:0
    addl $24, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
.Lfh32_resume:                  /* esp is the record again, ebp this frame's */
    movl $1, %eax
    jmp .Lfh32_leave
)");

extern "C" EXCEPTION_DISPOSITION __cdecl filterhost_guard_handler32(EXCEPTION_RECORD* record, void* frame, CONTEXT*,
                                                                    void*) {
  // Called again while the frames are unwound (by this handler's own RtlUnwind among others).
  if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) {
    return ExceptionContinueSearch;
  }
  auto* guard = static_cast<GuardRecord*>(frame);
  describeFault(*record, guard->fault);
  // Runs the termination handlers of every record above the guard's and unlinks them.
  RtlUnwind(frame, nullptr, record, nullptr);
  const DWORD stack = guard->resumeStack;
  const DWORD base = guard->resumeFrame;
  const DWORD address = guard->resumeAddress;
  asm volatile(
      "movl %0, %%esp\n\t"
      "movl %1, %%ebp\n\t"
      "jmp *%2"
      :
      : "a"(stack), "c"(base), "d"(address)
      : "memory");
  __builtin_unreachable();
}
#endif
