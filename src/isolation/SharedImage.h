// The image of an out-of-process run in a section of shared memory: the library copies the
// application's pixels in, the worker filters them in place, and only a completed run's bytes
// are copied back to the application. A worker keeps one section, and maps it once, for as long
// as the images keep their size.
#ifndef FILTERHOST_ISOLATION_SHAREDIMAGE_H
#define FILTERHOST_ISOLATION_SHAREDIMAGE_H

#include <windows.h>

#include <cstddef>

#include "support/Win32Handles.h"

class SharedImage {
 public:
  // A section of size bytes, mapped here; false when memory is short.
  bool create(size_t size);
  size_t size() const { return size_; }
  // A handle to the section valid in process, for the worker to map (0 on failure). The worker
  // owns and closes it.
  unsigned long long handleFor(HANDLE process) const;
  unsigned char* pixels() const { return static_cast<unsigned char*>(view_.get()); }

 private:
  support::win32::KernelHandle section_;
  support::win32::MappedView view_;  // after the section, so that it is unmapped first
  size_t size_ = 0;
};

#endif
