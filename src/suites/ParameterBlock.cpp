// The handle suite recognises its own handles by the mark in their record, but reading that mark
// through a plug-in's garbage pointer faults; every read here therefore runs inside the guard.
#include "suites/ParameterBlock.h"

#include <cstring>

#include "run/PluginCall.h"
#include "suites/Suites.h"

namespace parameterblock {
namespace {

enum class Direction { none, out, in };

struct BlockAccess {
  Handle parameters;
  Direction direction;
  void* bytes;
  int32_t length;
  int32_t outcome;  // size or count copied; -1 until the pointer proved readable
};

// Owns nothing with a destructor: a fault leaves this frame without running any.
void accessBlock(void* context) {
  auto* access = static_cast<BlockAccess*>(context);
  const HandleProcs& handles = suites::handleProcs;
  // lockProc answers null for every handle the suite did not make or has disposed of, and the
  // data address of every live one (a live block is never without data).
  char* data = handles.lockProc(access->parameters, 0);
  if (data == nullptr) {
    if (access->direction == Direction::none) access->outcome = 0;
    return;
  }
  int32_t size = handles.getSizeProc(access->parameters);
  if (size < 0) size = 0;
  if (access->direction == Direction::none) {
    access->outcome = size;
    return;
  }
  const int32_t length = access->length < 0 ? 0 : access->length;
  const int32_t count = length < size ? length : size;
  if (count > 0) {
    if (access->direction == Direction::out) std::memcpy(access->bytes, data, static_cast<size_t>(count));
    else std::memcpy(data, access->bytes, static_cast<size_t>(count));
  }
  access->outcome = count;
}

int32_t guardedAccess(Handle parameters, Direction direction, void* bytes, int32_t length) noexcept {
  if (parameters == nullptr) return notHostBlock;
  BlockAccess access{parameters, direction, bytes, length, notHostBlock};
  if (callGuarded(accessBlock, &access).raised()) return notHostBlock;
  return access.outcome;
}

}  // namespace

int32_t sizeOf(Handle parameters) noexcept {
  if (parameters == nullptr) return 0;
  return guardedAccess(parameters, Direction::none, nullptr, 0);
}

int32_t copyOut(Handle parameters, void* destination, int32_t length) noexcept {
  return guardedAccess(parameters, Direction::out, destination, length);
}

int32_t copyIn(Handle parameters, const void* source, int32_t length) noexcept {
  return guardedAccess(parameters, Direction::in, const_cast<void*>(source), length);
}

}  // namespace parameterblock
