// The image of an out-of-process run in a section of shared memory: the library copies the
// application's pixels in, the worker filters them in place, and only a completed run's bytes
// are copied back to the application.
#ifndef FILTERHOST_ISOLATION_SHAREDIMAGE_H
#define FILTERHOST_ISOLATION_SHAREDIMAGE_H

#include <windows.h>

#include <cstddef>

class SharedImage {
 public:
  SharedImage() = default;
  ~SharedImage();
  SharedImage(const SharedImage&) = delete;
  SharedImage& operator=(const SharedImage&) = delete;

  // A section of size bytes holding a copy of pixels; false when memory is short.
  bool create(const unsigned char* pixels, size_t size);
  // A handle to the section valid in process, for the worker to map (0 on failure). The worker
  // owns and closes it.
  unsigned long long handleFor(HANDLE process) const;
  const unsigned char* pixels() const { return view_; }

 private:
  HANDLE section_ = nullptr;
  unsigned char* view_ = nullptr;
};

#endif
