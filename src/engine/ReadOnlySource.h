// While the plug-in runs, the application's rows that its input tiles are (inData pointing into
// them, with no copy between) are read-only: a plug-in that writes into inData, which is its to
// read only, faults in the run instead of changing the application's pixels before the run has
// succeeded, or at all when it fails. Only whole pages that hold nothing but the image's packed
// rows are protected, and only where they are plain read-write memory in one region; the pages
// at either end, shared with whatever lies beside the image, stay as they are.
#ifndef FILTERHOST_ENGINE_READONLYSOURCE_H
#define FILTERHOST_ENGINE_READONLYSOURCE_H

#include <cstddef>
#include <cstdint>

#include "run/ImageLayout.h"

class ReadOnlySource {
 public:
  ReadOnlySource() = default;
  ~ReadOnlySource() { release(); }
  ReadOnlySource(const ReadOnlySource&) = delete;
  ReadOnlySource& operator=(const ReadOnlySource&) = delete;

  // Protects the image's inner pages; nothing when its rows are not packed or the memory is not
  // plain read-write.
  void protect(const pixels::ImageView& image) noexcept;
  // Gives the pages their access back; called before the run writes its result, and again on
  // every way out of it.
  void release() noexcept;
  bool active() const { return size_ != 0; }

 private:
  void* base_ = nullptr;
  size_t size_ = 0;
};

#endif
