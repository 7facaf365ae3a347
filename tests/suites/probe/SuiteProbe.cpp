// A filter module for the suite tests: at start it keeps a byte copy of the record the host
// handed it and, when asked, paints through the record's displayPixels while the run is current.
#include <cstdint>
#include <cstring>

#include "ProbeExports.h"

namespace {

// Byte offsets of the record fields the probe touches, as a third-party plug-in knows them.
constexpr int planesOffset = 32;
constexpr int inRectOffset = 64;
constexpr int outRectOffset = 76;
constexpr int displayPixelsOffset = 248;

constexpr int16_t selectorStart = 3;
constexpr int paintNotMade = 1;

using DisplayPixels = int16_t (*)(const void* source, const void* srcRect, int32_t dstRow, int32_t dstCol,
                                  void* platformContext);

unsigned char keptRecord[probeRecordSize];
ProbePaintJob paintJob;
bool paintJobSet = false;
int paintResult = paintNotMade;

void paintDuringRun(unsigned char* record) {
  int16_t hostPlanes;
  std::memcpy(&hostPlanes, record + planesOffset, sizeof(hostPlanes));
  std::memcpy(record + planesOffset, &paintJob.planes, sizeof(paintJob.planes));
  DisplayPixels display;
  std::memcpy(&display, record + displayPixelsOffset, sizeof(display));
  paintResult = display(paintJob.pixelMap, paintJob.sourceRect, 0, 0, paintJob.deviceContext);
  std::memcpy(record + planesOffset, &hostPlanes, sizeof(hostPlanes));
}

}  // namespace

extern "C" __declspec(dllexport) const unsigned char* probeRecordBytes() { return keptRecord; }

extern "C" __declspec(dllexport) void probeSetPaintJob(const ProbePaintJob* job) {
  paintJobSet = job != nullptr;
  if (job != nullptr) paintJob = *job;
}

extern "C" __declspec(dllexport) int probePaintResult() { return paintResult; }

// Every selector succeeds. Start asks for no tiles, so the host ends the run after one continue.
extern "C" __declspec(dllexport) void ProbeMain(int16_t selector, unsigned char* record, intptr_t*, int16_t* result) {
  *result = 0;
  if (selector != selectorStart) return;
  std::memcpy(keptRecord, record, probeRecordSize);
  std::memset(record + inRectOffset, 0, 8);
  std::memset(record + outRectOffset, 0, 8);
  paintResult = paintNotMade;
  if (paintJobSet) paintDuringRun(record);
}
