// Reads and fills the parameter block a plug-in leaves in its record without trusting the pointer:
// only a live handle of the host's own handle suite is touched, and telling which runs guarded.
#ifndef FILTERHOST_SUITES_PARAMETERBLOCK_H
#define FILTERHOST_SUITES_PARAMETERBLOCK_H

#include <cstdint>

#include "interface/PluginTypes.h"

namespace parameterblock {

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

}  // namespace parameterblock

#endif
