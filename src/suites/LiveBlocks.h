// The blocks a suite lent and has not taken back, so that its procedures act only on addresses
// it made: a plug-in passing any other pointer gets an error, never a free of foreign memory.
#ifndef FILTERHOST_SUITES_LIVEBLOCKS_H
#define FILTERHOST_SUITES_LIVEBLOCKS_H

#include <cstddef>
#include <mutex>
#include <new>
#include <unordered_map>

class LiveBlocks {
 public:
  // False (nothing recorded) when memory is short.
  bool add(void* block, size_t size) noexcept {
    try {
      const std::lock_guard<std::mutex> lock(mutex_);
      sizes_[block] = size;
      return true;
    } catch (...) {
      return false;
    }
  }
  // The size lent at block; false when the suite did not lend it or took it back.
  bool find(void* block, size_t* size) const noexcept {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = sizes_.find(block);
    if (found == sizes_.end()) return false;
    if (size != nullptr) *size = found->second;
    return true;
  }
  // Takes block out; false when it was not lent.
  bool remove(void* block) noexcept {
    const std::lock_guard<std::mutex> lock(mutex_);
    return sizes_.erase(block) == 1;
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<void*, size_t> sizes_;
};

#endif
