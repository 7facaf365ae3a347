// The handle suite recognises its own handles by the mark in their record, but reading that mark
// through a plug-in's garbage pointer faults; every read here therefore runs inside the guard.
#include "suites/ParameterBlock.h"

#include <windows.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "run/PluginCall.h"
#include "suites/Suites.h"

namespace suites::parameterblock {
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
    if (access->direction == Direction::out)
      std::memcpy(access->bytes, data, static_cast<size_t>(count));
    else
      std::memcpy(data, access->bytes, static_cast<size_t>(count));
  }
  access->outcome = count;
}

int32_t guardedAccess(Handle parameters, Direction direction, void* bytes, int32_t length) noexcept {
  if (parameters == nullptr) return notHostBlock;
  BlockAccess access{parameters, direction, bytes, length, notHostBlock};
  if (callGuarded(accessBlock, &access).raised()) return notHostBlock;
  return access.outcome;
}

// A global-memory block probed or copied: GlobalSize and GlobalLock validate a handle they do not
// know, but a stale one can still fault, so both run guarded.
struct GlobalAccess {
  HGLOBAL block;
  void* bytes;    // where to copy to; null: only measure
  SIZE_T length;  // room at bytes
  SIZE_T size;    // the block's size, 0 when it is not a live global block
  bool moveable;
};

void accessGlobal(void* context) {
  auto* access = static_cast<GlobalAccess*>(context);
  const SIZE_T size = GlobalSize(access->block);
  if (size == 0) return;
  void* data = GlobalLock(access->block);
  if (data == nullptr) return;
  access->moveable = data != access->block;
  if (access->bytes != nullptr) std::memcpy(access->bytes, data, size < access->length ? size : access->length);
  GlobalUnlock(access->block);
  access->size = size;
}

bool guardedGlobal(GlobalAccess* access) noexcept {
  return !callGuarded(accessGlobal, access).raised() && access->size > 0;
}

}  // namespace

Settings readSettings(Handle parameters) {
  Settings settings;
  if (parameters == nullptr) return settings;
  // The host's own handles first: their records are fixed global blocks too.
  const int32_t hostSize = sizeOf(parameters);
  if (hostSize > 0) {
    settings.bytes.resize(static_cast<size_t>(hostSize));
    const int32_t copied = copyOut(parameters, settings.bytes.data(), hostSize);
    settings.bytes.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return settings;
  }
  if (hostSize == 0 && copyOut(parameters, nullptr, 0) == 0) return settings;  // a live empty one
  GlobalAccess probe{reinterpret_cast<HGLOBAL>(parameters), nullptr, 0, 0, false};
  if (!guardedGlobal(&probe) || probe.size > static_cast<SIZE_T>(INT32_MAX)) return settings;
  std::vector<std::byte> bytes(probe.size);
  GlobalAccess copy{probe.block, bytes.data(), bytes.size(), 0, false};
  if (!guardedGlobal(&copy)) return settings;
  if (copy.size < bytes.size()) bytes.resize(copy.size);
  settings.kind = copy.moveable ? Kind::globalMoveable : Kind::globalFixed;
  settings.bytes = std::move(bytes);
  return settings;
}

Handle makeSettings(Kind kind, std::span<const std::byte> bytes) noexcept {
  if (kind == Kind::hostHandle) return suites::newHandleWith(bytes);
  // A zero-length moveable block would be a discarded one, which GlobalLock does not open.
  const SIZE_T size = bytes.empty() ? 1 : bytes.size();
  HGLOBAL block = GlobalAlloc((kind == Kind::globalMoveable ? GMEM_MOVEABLE : GMEM_FIXED) | GMEM_ZEROINIT, size);
  if (block == nullptr) return nullptr;
  void* data = GlobalLock(block);
  if (data == nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  GlobalUnlock(block);
  return reinterpret_cast<Handle>(block);
}

void disposeSettings(Kind kind, Handle block) noexcept {
  if (block == nullptr) return;
  if (kind == Kind::hostHandle) {
    suites::handleProcs.disposeProc(block);
  } else {
    GlobalFree(reinterpret_cast<HGLOBAL>(block));
  }
}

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

}  // namespace suites::parameterblock
