// The references a suite has handed out and not yet taken back (handles, buffer ids, descriptor
// tokens, blocks it lent), each with the size it was lent with where that matters. Every
// procedure that is given one looks it up here before it reads through it, so a closed,
// twice-closed or foreign reference gets an error code instead of touching memory that is freed
// or was never the host's.
#ifndef FILTERHOST_SUITES_LIVETABLE_H
#define FILTERHOST_SUITES_LIVETABLE_H

#include <windows.h>

#include <cstddef>
#include <new>
#include <unordered_map>

namespace suites {

class LiveTable {
 public:
  LiveTable() = default;
  LiveTable(const LiveTable&) = delete;
  LiveTable& operator=(const LiveTable&) = delete;

  // False when memory is short or the reference is already live: the caller then hands out
  // nothing.
  bool add(const void* reference, size_t size = 0) noexcept {
    AcquireSRWLockExclusive(&lock_);
    bool added = false;
    try {
      added = live_.emplace(reference, size).second;
    } catch (const std::bad_alloc&) {}
    ReleaseSRWLockExclusive(&lock_);
    return added;
  }
  // False when the reference was not live: the caller must then leave it alone.
  bool remove(const void* reference) noexcept {
    AcquireSRWLockExclusive(&lock_);
    const bool removed = live_.erase(reference) == 1;
    ReleaseSRWLockExclusive(&lock_);
    return removed;
  }
  bool contains(const void* reference) const noexcept { return find(reference, nullptr); }
  // Whether the reference is live, and (size not null) the size it was added with.
  bool find(const void* reference, size_t* size) const noexcept {
    if (reference == nullptr) return false;
    AcquireSRWLockShared(&lock_);
    const auto found = live_.find(reference);
    const bool live = found != live_.end();
    if (live && size != nullptr) *size = found->second;
    ReleaseSRWLockShared(&lock_);
    return live;
  }

 private:
  mutable SRWLOCK lock_ = SRWLOCK_INIT;
  std::unordered_map<const void*, size_t> live_;
};

}  // namespace suites

#endif
