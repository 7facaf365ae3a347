// The image of an out-of-process run in a section of shared memory: the library copies the
// application's pixels in, the worker filters them in place, and only a completed run's bytes
// are copied back to the application. A worker keeps one section, and maps it once, for as long
// as the images keep their size.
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

  // A section of size bytes, mapped here; false when memory is short.
  bool create(size_t size);
  size_t size() const { return size_; }
  // A handle to the section valid in process, for the worker to map (0 on failure). The worker
  // owns and closes it.
  unsigned long long handleFor(HANDLE process) const;
  unsigned char* pixels() const { return view_; }

 private:
  HANDLE section_ = nullptr;
  unsigned char* view_ = nullptr;
  size_t size_ = 0;
};

#endif
