// Reads and fills the parameter block a plug-in leaves in its record without trusting the pointer:
// only a live handle of the host's own handle suite is touched, and telling which runs guarded.
#ifndef FILTERHOST_SUITES_PARAMETERBLOCK_H
#define FILTERHOST_SUITES_PARAMETERBLOCK_H

#include <cstdint>
#include <span>
#include <vector>

#include "interface/PluginTypes.h"

namespace suites::parameterblock {

// Returned when the pointer is not a live handle of the host's suite: a handle the plug-in made
// by other means, one already disposed of, or an address that cannot be read at all.
constexpr int32_t notHostBlock = -1;

// The block's size in bytes. 0 for no block (null) and for a readable handle that is not a live
// one of the host's suite (one disposed of, a platform handle): nothing of it is the host's to
// read. notHostBlock when the pointer cannot even be read.
int32_t sizeOf(Handle parameters) noexcept;

// Copies the first min(length, block size) bytes of the block to destination; the count copied,
// or notHostBlock (nothing written) when parameters is null or not a live handle of the host.
int32_t copyOut(Handle parameters, void* destination, int32_t length) noexcept;

// Copies min(length, block size) bytes of source to the start of the block; the count copied,
// or notHostBlock (nothing written) when parameters is null or not a live handle of the host.
int32_t copyIn(Handle parameters, const void* source, int32_t length) noexcept;

// What a plug-in's parameters value was when its settings were saved. The numbers are stored in
// saved states. Filters made with some filter-making tools allocate their block with the system's
// GlobalAlloc (moveable, read with GlobalLock) instead of the host's suite.
enum class Kind : int32_t {
  hostHandle = 0,      // a handle of the host's suite (or no block at all)
  globalMoveable = 1,  // a moveable global-memory handle
  globalFixed = 2,     // a fixed global-memory block: its handle is its address
};
constexpr bool isKind(int32_t value) { return value >= 0 && value <= 2; }

// A plug-in's settings as a saved state keeps them.
struct Settings {
  Kind kind = Kind::hostHandle;
  std::vector<std::byte> bytes;
};

// Reads the settings block of either kind, whole; anything else (null, a handle disposed of, an
// address that cannot be read) gives no bytes of the host's kind. Throws std::bad_alloc.
Settings readSettings(Handle parameters);

// A new block of kind holding bytes, which the plug-in then owns; null when memory is short.
Handle makeSettings(Kind kind, std::span<const std::byte> bytes) noexcept;

// Frees a block makeSettings made, before any plug-in saw it.
void disposeSettings(Kind kind, Handle block) noexcept;

}  // namespace suites::parameterblock

#endif
