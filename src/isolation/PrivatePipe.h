// The pipe between the library and one worker: a random 128-bit name, a security descriptor that
// admits the current user alone, one instance, and both ends opened by this process, which checks
// that each end's other side is this process before either is used. The worker gets its end by
// inheritance, so nobody needs the name after this; a process that squats or guesses it (the
// platform may not honour the first-instance flag) finds a pipe that is already connected, or is
// itself found at the other end and the pair is made again under a new name.
#ifndef FILTERHOST_ISOLATION_PRIVATEPIPE_H
#define FILTERHOST_ISOLATION_PRIVATEPIPE_H

#include <windows.h>

#include <array>
#include <cstddef>

#include "support/Win32Handles.h"

namespace isolation::privatepipe {

struct Ends {
  support::win32::KernelHandle library;  // overlapped, not inheritable
  support::win32::KernelHandle worker;   // synchronous, inheritable
};

// False (nothing left open) when no pair could be made whose both ends are this process's.
bool create(DWORD bufferBytes, Ends* ends);

// A secret of 128 random bits; false when the platform's generator failed.
using Secret = std::array<std::byte, 16>;
bool makeSecret(Secret* secret);

}  // namespace isolation::privatepipe

#endif
