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

// The buffer suite's buffers: fixed blocks, addressed directly, that only it frees.
LiveTable& suiteBuffers() {
  static LiveTable lent;
  return lent;
}

// Grants the requested size when memory allows, else as much as it can down to minimumSize
// (halving the request each time), and writes what it granted; null when not even the minimum
// fits or requestedSize is null.
Ptr newSuiteBuffer(uint32_t* requestedSize, uint32_t minimumSize) noexcept {
  if (requestedSize == nullptr) return nullptr;
  uint32_t size = *requestedSize < minimumSize ? minimumSize : *requestedSize;
  for (;;) {
    void* block = GlobalAlloc(GMEM_FIXED, size == 0 ? 1 : static_cast<SIZE_T>(size));
    if (block != nullptr) {
      if (!suiteBuffers().add(block, size)) {
        GlobalFree(block);
        return nullptr;
      }
      *requestedSize = size;
      return static_cast<Ptr>(block);
    }
    if (size <= minimumSize) return nullptr;
    size = size / 2 < minimumSize ? minimumSize : size / 2;
  }
}

// Frees a buffer the suite lent and clears the caller's pointer; any other pointer is left alone.
void disposeSuiteBuffer(Ptr* buffer) noexcept {
  if (buffer == nullptr || *buffer == nullptr || !suiteBuffers().remove(*buffer)) return;
  GlobalFree(*buffer);
  *buffer = nullptr;
}

uint32_t suiteBufferSize(Ptr buffer) noexcept {
  size_t size = 0;
  if (buffer == nullptr || !suiteBuffers().find(buffer, &size)) return 0;
  return static_cast<uint32_t>(size);
}

uint32_t suiteBufferSpace() noexcept { return static_cast<uint32_t>(bufferSpace()); }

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
    allocateBuffer,
    lockBuffer,
    unlockBuffer,
    freeBuffer,
    bufferSpace,
};

const BufferSuite1 bufferSuite1 = {newSuiteBuffer, disposeSuiteBuffer, suiteBufferSize, suiteBufferSpace};

}  // namespace suites
