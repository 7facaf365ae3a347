// Destroying a context releases the tile buffers.
#include "run/RunContext.h"

#include "run/TileGeometry.h"

RunContext* currentRun = nullptr;

RunContext::~RunContext() { releaseTileBuffers(*this); }

bool RunContext::needsLongCoordinates() const {
  return rows > tiles::largestShortSide || columns > tiles::largestShortSide;
}

void releaseTileBuffers(RunContext& context) noexcept {
  delete[] context.inBuffer;
  delete[] context.outBuffer;
  delete[] context.maskBuffer;
  context.inBuffer = nullptr;
  context.outBuffer = nullptr;
  context.maskBuffer = nullptr;
  context.inCapacity = 0;
  context.outCapacity = 0;
  context.maskCapacity = 0;
}
