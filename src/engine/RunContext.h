// The working object of one host operation: creating it takes the shared creation step; during a
// run it holds the private image copies and the tile buffers the plug-in reads and writes.
#ifndef FILTERHOST_ENGINE_RUNCONTEXT_H
#define FILTERHOST_ENGINE_RUNCONTEXT_H

#include <cstdint>

struct RunContext {
  int instanceId = -1;
  uint8_t* inputCopy = nullptr;   // LocalAlloc'd during a run only
  uint8_t* outputCopy = nullptr;  // LocalAlloc'd, zero-filled, during a run only
  uint8_t* inBuffer = nullptr;    // the plug-in's inData; grows only, freed with the context
  uint8_t* outBuffer = nullptr;   // the plug-in's outData; grows only, freed with the context
  int inCapacity = 0;
  int outCapacity = 0;
  int byteCount = 0;              // size of each copy during a run; 0 outside a run
  // The geometry the run was set up with; tile requests are checked against it, whatever the
  // plug-in writes into planes or imageSize meanwhile.
  int rows = 0;
  int columns = 0;
  int planes = 3;

  RunContext();
  ~RunContext();
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;
};

// Releases both tile buffers and sets them to null with capacity 0. The destructor does this
// too; a run calls it itself before it lets a plug-in's fault pass, because the fault's unwind
// does not run destructors in this library's frames.
void releaseTileBuffers(RunContext& context) noexcept;

// The context of the run in progress; null outside a run (and during a restore).
extern RunContext* currentRun;

#endif
