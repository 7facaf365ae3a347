// One move-only owner for every kind of platform handle: Traits names the handle's type, the
// value that means "none" and the call that gives it back, so each early return and each unwind
// releases exactly what was taken, once.
#ifndef FILTERHOST_SUPPORT_UNIQUEHANDLE_H
#define FILTERHOST_SUPPORT_UNIQUEHANDLE_H

#include <utility>

namespace support {

// Traits: `using Value = ...;`, `static Value none() noexcept;`, `static void close(Value) noexcept;`
template <typename Traits>
class UniqueHandle {
 public:
  using Value = typename Traits::Value;

  UniqueHandle() noexcept = default;
  explicit UniqueHandle(Value value) noexcept : value_(value) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : value_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  Value get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return value_ != Traits::none(); }
  // Hands the handle to the caller, who then owns it; this owner holds none.
  Value release() noexcept { return std::exchange(value_, Traits::none()); }
  // Gives back the handle held (if any) and takes value.
  void reset(Value value = Traits::none()) noexcept {
    const Value old = std::exchange(value_, value);
    if (old != Traits::none()) Traits::close(old);
  }

 private:
  Value value_ = Traits::none();
};

}  // namespace support

#endif
