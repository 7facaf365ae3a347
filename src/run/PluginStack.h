// Plug-in code runs on a stack of the library's own: a fiber with an 8 MiB reserved stack, entered
// on the calling thread and left when the call returns. A plug-in that overflows it gets a stack
// overflow exception with room left for the handler, every time, and the caller's own stack is
// never what overflows. Staying on the caller's thread keeps the plug-in's dialogs on the thread
// of the application's windows (owner windows, message loops and thread input stay as they were)
// and costs a user-mode stack switch instead of two thread handoffs.
//
// There is one such fiber in the process, made on first use and kept for the next call: the
// library is called from one thread at a time, and a thread that arrives while another is on the
// fiber runs the plug-in on its own stack instead of waiting.
#ifndef FILTERHOST_RUN_PLUGINSTACK_H
#define FILTERHOST_RUN_PLUGINSTACK_H

namespace run::pluginstack {

// Runs function(context) on the plug-in stack and returns when it has returned. Called on the
// plug-in stack already (a plug-in's message loop calling back into the library), it simply
// calls. A C++ exception that leaves function is carried over and rethrown on the caller's stack.
// When the fiber cannot be made (memory is short), function runs on the caller's stack.
void run(void (*function)(void*), void* context);

// True while the calling code runs on the plug-in stack.
bool active() noexcept;

// After a caught stack overflow: gives the stack its overflow guard back, so that the next
// overflow is caught like the first. Harmless on another stack.
void rearmAfterOverflow() noexcept;

// Releases the fiber and its stack; for the library's unload.
void release() noexcept;

}  // namespace run::pluginstack

#endif
