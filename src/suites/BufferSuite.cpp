// The buffer suite: scratch blocks that plug-ins borrow by an opaque id, backed by moveable
// global memory, and the free-space figure that also fills the record's maxSpace.
#include <windows.h>

#include <climits>

#include "suites/LiveTable.h"
#include "suites/Suites.h"

namespace suites {
namespace {

// The blocks lent and not yet freed: an id is looked up here before the platform sees it, so a
// freed, twice-freed or foreign id names nothing and changes nothing.
LiveTable& liveBuffers() {
  static LiveTable table;
  return table;
}

// Lends a moveable block of size bytes, contents not cleared. The id is the block's handle,
// which only lockProc turns into an address. A negative size asks for nothing that exists.
OSErr allocateBuffer(int32_t size, BufferID* bufferID) noexcept {
  if (bufferID == nullptr) return paramErr;  // nowhere to put the id: allocate nothing
  if (size < 0) return memFullErr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(size));
  if (block == nullptr) return memFullErr;
  if (!liveBuffers().add(block)) {
    GlobalFree(block);
    return memFullErr;
  }
  *bufferID = block;
  return noErr;
}

// The block's address; each lock raises the platform's lock count, which unlockBuffer lowers.
Ptr lockBuffer(BufferID bufferID, Boolean /*moveHigh*/) noexcept {
  if (!liveBuffers().contains(bufferID)) return nullptr;
  return static_cast<Ptr>(GlobalLock(bufferID));
}

void unlockBuffer(BufferID bufferID) noexcept {
  if (liveBuffers().contains(bufferID)) GlobalUnlock(bufferID);
}

// Frees the block whatever its lock count; the id names nothing afterwards.
void freeBuffer(BufferID bufferID) noexcept {
  if (bufferID != nullptr && liveBuffers().remove(bufferID)) GlobalFree(bufferID);
}

}  // namespace

int32_t bufferSpace() noexcept {
  MEMORYSTATUS status{};
  status.dwLength = sizeof(status);
  GlobalMemoryStatus(&status);
  // A 64-bit process sees far more than 2 GiB of address space; the interface's field is int32.
  if (status.dwAvailVirtual > static_cast<SIZE_T>(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(status.dwAvailVirtual);
}

const BufferProcs bufferProcs = {
    2,  // bufferProcsVersion
    5,  // numBufferProcs
    allocateBuffer, lockBuffer, unlockBuffer, freeBuffer, bufferSpace,
};

}  // namespace suites
