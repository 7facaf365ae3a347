// Runs the suite probe once through the C interface and hands out what its record held at start,
// read at byte offsets as a third-party plug-in reads it, with the callbacks' calling shapes.
#ifndef FILTERHOST_TESTS_SUITES_PROBERUN_H
#define FILTERHOST_TESTS_SUITES_PROBERUN_H

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "probe/ProbeExports.h"

namespace probe {

// Byte offsets of the record's callback fields.
enum RecordOffset : int {
  abortProcOffset = 4,
  progressProcOffset = 12,
  hostProcOffset = 148,
  bufferProcsOffset = 224,
  resourceProcsOffset = 232,
  processEventOffset = 240,
  displayPixelsOffset = 248,
  handleProcsOffset = 256,
  colorServicesOffset = 320,
  imageServicesProcsOffset = 384,
  propertyProcsOffset = 392,
  descriptorParametersOffset = 432,
  sSPBasicOffset = 464,
};

using Handle = char**;
using BufferID = void*;

// Calling shapes of the procedures, in the table order a plug-in calls them.
using AllocateBuffer = int16_t (*)(int32_t size, BufferID* id);
using LockBuffer = char* (*)(BufferID id, unsigned char moveHigh);
using UnlockBuffer = void (*)(BufferID id);
using FreeBuffer = void (*)(BufferID id);
using BufferSpace = int32_t (*)();
using NewHandle = Handle (*)(int32_t size);
using DisposeHandle = void (*)(Handle handle);
using GetHandleSize = int32_t (*)(Handle handle);
using SetHandleSize = int16_t (*)(Handle handle, int32_t size);
using LockHandle = char* (*)(Handle handle, unsigned char moveHigh);
using UnlockHandle = void (*)(Handle handle);
using RecoverSpace = void (*)(int32_t size);
using ColorServices = int16_t (*)(void* info);
using DisplayPixels = int16_t (*)(const void* source, const void* srcRect, int32_t dstRow, int32_t dstCol,
                                  void* platformContext);

// The procedure address in slot `index` (counted from 0) of a callback table: the header takes
// bytes 0 to 7, the addresses follow at 8-byte steps.
template <class Procedure>
Procedure tableSlot(const void* table, int index) {
  Procedure procedure;
  std::memcpy(&procedure, static_cast<const unsigned char*>(table) + 8 + 8 * index, sizeof(procedure));
  return procedure;
}

template <class Value>
Value readAt(const void* bytes, int offset) {
  Value value;
  std::memcpy(&value, static_cast<const unsigned char*>(bytes) + offset, sizeof(value));
  return value;
}

class ProbeRun {
 public:
  // Loads the probe's folder, selects it and runs it once on a small image; later calls reuse it.
  static ProbeRun& get();

  bool ready() const { return ready_; }
  const std::string& failure() const { return failure_; }

  // An address the record held at the probe's start selector.
  const void* address(int offset) const { return readAt<const void*>(record_, offset); }
  template <class Procedure>
  Procedure procedure(int offset) const {
    return readAt<Procedure>(record_, offset);
  }

  // Runs the probe again with a displayPixels call made during start; the call's answer, or
  // a value outside int16 when the run did not happen.
  int paintDuringRun(const ProbePaintJob& job);

 private:
  ProbeRun();
  bool runOnce();

  bool ready_ = false;
  std::string failure_;
  void* host_ = nullptr;
  HMODULE module_ = nullptr;
  const unsigned char* record_ = nullptr;
  ProbeSetPaintJob setPaintJob_ = nullptr;
  ProbePaintResult paintResult_ = nullptr;
};

}  // namespace probe

#endif
