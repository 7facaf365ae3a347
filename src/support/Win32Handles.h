// The owners of the Win32 handles the library and its tool hold: each names the call that
// releases it, so nobody writes a closing destructor by hand.
#ifndef FILTERHOST_SUPPORT_WIN32HANDLES_H
#define FILTERHOST_SUPPORT_WIN32HANDLES_H

#include <windows.h>

#include "support/portable/UniqueHandle.h"

namespace support::win32 {

// A handle from CreateFile: INVALID_HANDLE_VALUE means none.
struct FileTraits {
  using Value = HANDLE;
  static Value none() noexcept { return INVALID_HANDLE_VALUE; }
  static void close(Value handle) noexcept { CloseHandle(handle); }
};
using FileHandle = support::UniqueHandle<FileTraits>;

// A kernel object whose "none" is null: a file mapping, a process, a thread, an event.
struct KernelTraits {
  using Value = HANDLE;
  static Value none() noexcept { return nullptr; }
  static void close(Value handle) noexcept { CloseHandle(handle); }
};
using KernelHandle = support::UniqueHandle<KernelTraits>;

// A folder listing from FindFirstFile(Ex).
struct FindTraits {
  using Value = HANDLE;
  static Value none() noexcept { return INVALID_HANDLE_VALUE; }
  static void close(Value handle) noexcept { FindClose(handle); }
};
using FindHandle = support::UniqueHandle<FindTraits>;

// A view from MapViewOfFile.
struct ViewTraits {
  using Value = void*;
  static Value none() noexcept { return nullptr; }
  static void close(Value view) noexcept { UnmapViewOfFile(view); }
};
using MappedView = support::UniqueHandle<ViewTraits>;

// A GDI object (a bitmap, say) the caller was handed and must delete.
struct GdiObjectTraits {
  using Value = HGDIOBJ;
  static Value none() noexcept { return nullptr; }
  static void close(Value object) noexcept { DeleteObject(object); }
};
using GdiObject = support::UniqueHandle<GdiObjectTraits>;

// Sets the calling thread's error mode for the scope's length, so that a load's "missing file"
// boxes stay away from this thread without changing what other threads of the process see.
class ScopedThreadErrorMode {
 public:
  explicit ScopedThreadErrorMode(DWORD mode) noexcept {
    if (!SetThreadErrorMode(mode, &previous_)) restore_ = false;
  }
  ~ScopedThreadErrorMode() {
    if (restore_) SetThreadErrorMode(previous_, nullptr);
  }
  ScopedThreadErrorMode(const ScopedThreadErrorMode&) = delete;
  ScopedThreadErrorMode& operator=(const ScopedThreadErrorMode&) = delete;

 private:
  DWORD previous_ = 0;
  bool restore_ = true;
};

}  // namespace support::win32

#endif
