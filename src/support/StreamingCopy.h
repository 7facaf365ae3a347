// Copies that write past the caches: for an image larger than they hold, whose destination is
// not read again soon, stores that skip the cache save the read of each destination line that an
// ordinary store makes first (a third of a copy's memory traffic).
#ifndef FILTERHOST_SUPPORT_STREAMINGCOPY_H
#define FILTERHOST_SUPPORT_STREAMINGCOPY_H

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace streaming {

// The size from which a pass's writes go past the caches: larger than the last-level cache of the
// machines this runs on, so that what a smaller pass writes is still there for its reader.
inline constexpr size_t passThreshold = size_t{32} << 20;

// Copies size bytes; the destination's aligned middle with stores that skip the caches. Call
// finish() once after the last copy of a pass, before anything else reads the destination.
inline void copy(void* to, const void* from, size_t size) {
#if !defined(__SSE2__)
  std::memcpy(to, from, size);  // a build for processors without the instructions
#else
  auto* out = static_cast<uint8_t*>(to);
  const auto* in = static_cast<const uint8_t*>(from);
  const size_t head = (16 - (reinterpret_cast<uintptr_t>(out) & 15)) & 15;
  if (size < head + 64) {
    std::memcpy(out, in, size);
    return;
  }
  std::memcpy(out, in, head);
  out += head, in += head, size -= head;
  for (; size >= 64; size -= 64, out += 64, in += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 48));
    _mm_stream_si128(reinterpret_cast<__m128i*>(out), a);
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + 16), b);
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + 32), c);
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + 48), d);
  }
  std::memcpy(out, in, size);
#endif
}

// Orders the streamed stores before whatever follows.
inline void finish() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

}  // namespace streaming

#endif
