// The suites a plug-in acquires by name and version through the basic suite (sSPBasic), as a
// plug-in of the build's address size sees them: tables of procedure addresses with no header,
// natural alignment. Offset comments are the 64-bit ones; the checks below hold for both sizes.
//
// Verified with Filter Foundry 1.7 (64-bit module): it calls AcquireSuite (basic suite +0x00)
// with "Photoshop Handle Suite for Plug-ins" and version 2, then version 1, takes a zero result
// with a non-null suite as success, and then uses the suite only when its address differs from
// the record's handleProcs; it disposes of handles through suite +0x08 and calls ReleaseSuite
// (+0x08) with the same name and version after each use. It names "Photoshop Buffer Suite for
// Plug-ins" likewise.
#ifndef FILTERHOST_INTERFACE_SUITETYPES_H
#define FILTERHOST_INTERFACE_SUITETYPES_H

#include <cstddef>
#include <cstdint>

#include "interface/PluginTypes.h"

// The basic suite's error codes: four-character codes, no error 0.
constexpr SPErr kSPNoError = 0;
constexpr SPErr kSPSuiteNotFoundError = 0x53214664;  // 'S!Fd': no suite of that name and version
constexpr SPErr kSPBadParameterError = 0x5061726D;   // 'Parm'
constexpr SPErr kSPOutOfMemoryError = -108;

inline constexpr const char* handleSuiteName = "Photoshop Handle Suite for Plug-ins";
inline constexpr const char* bufferSuiteName = "Photoshop Buffer Suite for Plug-ins";

// Handle suite, version 1: the record's handles under other procedures. SetLock gives the data
// address (null for a handle that is not the host's) and the previous lock state.
using SetHandleLockProc = void (*)(Handle handle, Boolean lock, Ptr* address, Boolean* oldLock);
struct HandleSuite1 {
  Handle (*newHandle)(int32_t size);                 // 0x00
  void (*disposeHandle)(Handle handle);              // 0x08
  SetHandleLockProc setLock;                         // 0x10
  int32_t (*getSize)(Handle handle);                 // 0x18
  OSErr (*setSize)(Handle handle, int32_t newSize);  // 0x20
  void (*recoverSpace)(int32_t size);                // 0x28
};
static_assert(offsetof(HandleSuite1, disposeHandle) == sizeof(void*) &&
                  sizeof(HandleSuite1) == filterhostByAddressSize(48, 24), "HandleSuite1");

// Version 2 inserts the disposal of handles made elsewhere after Dispose.
struct HandleSuite2 {
  Handle (*newHandle)(int32_t size);                 // 0x00
  void (*disposeHandle)(Handle handle);              // 0x08
  void (*disposeRegularHandle)(Handle handle);       // 0x10
  SetHandleLockProc setLock;                         // 0x18
  int32_t (*getSize)(Handle handle);                 // 0x20
  OSErr (*setSize)(Handle handle, int32_t newSize);  // 0x28
  void (*recoverSpace)(int32_t size);                // 0x30
};
static_assert(offsetof(HandleSuite2, setLock) == filterhostByAddressSize(0x18, 0x0C) &&
                  sizeof(HandleSuite2) == filterhostByAddressSize(56, 28), "HandleSuite2");

// Buffer suite, version 1: New grants at most *requestedSize and at least minimumSize bytes and
// writes the size it granted; Dispose frees the buffer and clears the caller's pointer.
struct BufferSuite1 {
  Ptr (*newBuffer)(uint32_t* requestedSize, uint32_t minimumSize);  // 0x00
  void (*disposeBuffer)(Ptr* buffer);                               // 0x08
  uint32_t (*getSize)(Ptr buffer);                                  // 0x10
  uint32_t (*getSpace)();                                           // 0x18
};
static_assert(offsetof(BufferSuite1, getSize) == 2 * sizeof(void*) &&
                  sizeof(BufferSuite1) == filterhostByAddressSize(32, 16), "BufferSuite1");

#endif
