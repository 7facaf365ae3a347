// The handle suite: Photoshop-style handles whose 12-byte record never moves and whose
// zero-filled data block moves only when the plug-in resizes it. Sizes come from the allocator.
#include <windows.h>

#include <climits>

#include "suites/LiveTable.h"
#include "suites/Suites.h"

namespace suites {
namespace {

// Each data block is a fixed global block whose first bytes precede the plug-in's data: the
// platform reports a zero-length block as one byte long, so sizes are measured on blocks that
// are never empty. Sixteen bytes keep the data as aligned as the block itself.
constexpr SIZE_T blockLead = 16;

HandleRecord* recordOf(Handle handle) { return reinterpret_cast<HandleRecord*>(handle); }

// The records this suite made and has not disposed of. A handle is looked up here before its
// record is read: one passed again after disposal, or one the host never made, is left alone.
LiveTable& liveHandles() {
  static LiveTable table;
  return table;
}

bool isLiveHandle(Handle handle) { return liveHandles().contains(handle); }

char* dataOf(void* block) { return static_cast<char*>(block) + blockLead; }

// The platform's handle of the block behind a data address; null when it knows no such block.
HGLOBAL blockOf(char* data) { return GlobalHandle(data - blockLead); }

// A zero-filled fixed block for size bytes of data; null when memory is short.
char* allocateData(int32_t size) {
  void* block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, blockLead + static_cast<SIZE_T>(size));
  return block == nullptr ? nullptr : dataOf(block);
}

// A new handle of size bytes, all zero; null (nothing left allocated) when memory is short or
// the size is negative.
Handle newHandle(int32_t size) noexcept {
  if (size < 0) return nullptr;
  auto* record = static_cast<HandleRecord*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(HandleRecord)));
  if (record == nullptr) return nullptr;
  char* data = allocateData(size);
  if (data == nullptr) {
    GlobalFree(record);
    return nullptr;
  }
  record->data = data;
  record->signature = handleSignature;
  if (!liveHandles().add(record)) {
    GlobalFree(GlobalHandle(data - blockLead));
    GlobalFree(record);
    return nullptr;
  }
  return reinterpret_cast<Handle>(record);
}

// Frees the data block and the record. Null, foreign and already disposed handles are ignored.
void disposeHandle(Handle handle) noexcept {
  if (handle == nullptr || !liveHandles().remove(handle)) return;
  HandleRecord* record = recordOf(handle);
  char* data = record->data;
  record->signature = 0;
  record->data = nullptr;
  if (data != nullptr) {
    if (HGLOBAL block = blockOf(data)) GlobalFree(block);
  }
  GlobalFree(record);
}

// The data block's size as the allocator records it; 0 for a null or dead handle.
int32_t getHandleSize(Handle handle) noexcept {
  if (!isLiveHandle(handle)) return 0;
  char* data = recordOf(handle)->data;
  if (data == nullptr) return 0;
  HGLOBAL block = blockOf(data);
  if (block == nullptr) return 0;
  const SIZE_T size = GlobalSize(block);
  if (size < blockLead) return 0;
  const SIZE_T dataSize = size - blockLead;
  return dataSize > static_cast<SIZE_T>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(dataSize);
}

// Resizes the data block, keeping its leading bytes and zero-filling growth. The block may move;
// the record then names the new address. On failure the record and the old block stay as they were.
OSErr setHandleSize(Handle handle, int32_t newSize) noexcept {
  if (!isLiveHandle(handle)) return nilHandleErr;
  HandleRecord* record = recordOf(handle);
  if (record->data == nullptr) return memFullErr;
  if (newSize < 0) return memFullErr;
  HGLOBAL block = blockOf(record->data);
  if (block == nullptr) return memFullErr;
  HGLOBAL resized = GlobalReAlloc(block, blockLead + static_cast<SIZE_T>(newSize), GMEM_MOVEABLE | GMEM_ZEROINIT);
  if (resized == nullptr) return memFullErr;
  // A fixed block stays fixed and its handle is its address; should the platform hand back a
  // moveable block instead, locking it once pins it for the rest of the handle's life.
  void* address = GlobalLock(resized);
  if (address == nullptr) return memFullErr;  // a never-empty block always has an address
  record->data = dataOf(address);
  return noErr;
}

// The data address. Handles have no lock count, so locking and unlocking change nothing.
Ptr lockHandle(Handle handle, Boolean /*moveHigh*/) noexcept {
  if (!isLiveHandle(handle)) return nullptr;
  return recordOf(handle)->data;
}

void unlockHandle(Handle /*handle*/) noexcept {}

void recoverSpace(int32_t /*size*/) noexcept {}

// The suite's form of lock: the data address, or null for a handle that is not the host's; the
// previous state is always "unlocked", as handles here have no lock count.
void setHandleLock(Handle handle, Boolean /*lock*/, Ptr* address, Boolean* oldLock) noexcept {
  if (oldLock != nullptr) *oldLock = 0;
  if (address != nullptr) *address = lockHandle(handle, 0);
}

// This host hands out no handles made elsewhere: there is nothing for it to dispose of.
void disposeRegularHandle(Handle /*handle*/) noexcept {}

}  // namespace

// Seven procedures are announced and the eighth slot (disposing of handles made elsewhere) stays
// empty: this host never hands out such handles, and a plug-in may call every announced slot.
const HandleProcs handleProcs = {
    1,  // handleProcsVersion
    7,  // numHandleProcs
    newHandle, disposeHandle, getHandleSize, setHandleSize, lockHandle, unlockHandle, recoverSpace,
    nullptr,  // disposeRegularHandleProc
};

// Both versions of the suite work on the same handles as the record's procedures.
const HandleSuite1 handleSuite1 = {
    newHandle, disposeHandle, setHandleLock, getHandleSize, setHandleSize, recoverSpace,
};

const HandleSuite2 handleSuite2 = {
    newHandle, disposeHandle, disposeRegularHandle, setHandleLock, getHandleSize, setHandleSize, recoverSpace,
};

}  // namespace suites
