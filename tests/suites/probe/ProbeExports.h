// What the suite probe exports besides its entry point. The probe and the tests share this
// header; everything else the tests read from the kept record bytes by byte offset.
#ifndef FILTERHOST_TESTS_SUITES_PROBE_PROBEEXPORTS_H
#define FILTERHOST_TESTS_SUITES_PROBE_PROBEEXPORTS_H

#include <cstdint>

// A displayPixels call for the probe to make during the start selector of its next run, with the
// record's planes set to `planes` for the length of the call. The addresses belong to the test.
struct ProbePaintJob {
  const void* pixelMap;
  const void* sourceRect;
  void* deviceContext;
  int16_t planes;
};

constexpr int probeRecordSize = 556;

// GetProcAddress names and shapes.
constexpr const char* probeRecordBytesName = "probeRecordBytes";
using ProbeRecordBytes = const unsigned char* (*)();  // the record as it was at start
constexpr const char* probeSetPaintJobName = "probeSetPaintJob";
using ProbeSetPaintJob = void (*)(const ProbePaintJob* job);  // null clears the job
constexpr const char* probePaintResultName = "probePaintResult";
using ProbePaintResult = int (*)();  // displayPixels' answer in the last run, 1 when none was made

#endif
