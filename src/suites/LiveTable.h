// The references a suite has handed out and not yet taken back (handles, buffer ids, descriptor
// tokens). Every procedure that is given one looks it up here before it reads through it, so a
// closed, twice-closed or foreign reference gets an error code instead of touching memory that
// is freed or was never the host's.
#ifndef FILTERHOST_SUITES_LIVETABLE_H
#define FILTERHOST_SUITES_LIVETABLE_H

#include <windows.h>

#include <new>
#include <unordered_set>

namespace suites {

class LiveTable {
 public:
  LiveTable() = default;
  LiveTable(const LiveTable&) = delete;
  LiveTable& operator=(const LiveTable&) = delete;

  // False when memory is short: the caller then hands out nothing.
  bool add(const void* reference) noexcept {
    AcquireSRWLockExclusive(&lock_);
    bool added = false;
    try {
      added = live_.insert(reference).second;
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
  bool contains(const void* reference) const noexcept {
    if (reference == nullptr) return false;
    AcquireSRWLockShared(&lock_);
    const bool found = live_.count(reference) == 1;
    ReleaseSRWLockShared(&lock_);
    return found;
  }

 private:
  mutable SRWLOCK lock_ = SRWLOCK_INIT;
  std::unordered_set<const void*> live_;
};

}  // namespace suites

#endif
