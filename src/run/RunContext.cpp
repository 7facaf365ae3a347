// Destroying a context releases the tile buffers; a worker's reads wait for the rows copied in.
#include "run/RunContext.h"

#include <windows.h>

#include "run/portable/TileGeometry.h"

RunContext::~RunContext() { releaseTileBuffers(*this); }

// The library copies at several gigabytes a second and never stops part-way (it ends this process
// if it ends itself), so the wait is short: spun, then yielded.
void RunContext::awaitRowsSlowly(int bottom) const {
  for (unsigned spins = 0; rowsReady->load(std::memory_order_acquire) < bottom; ++spins) {
    if (spins < 1000) {
      YieldProcessor();
    } else {
      SwitchToThread();
    }
  }
}

bool RunContext::needsLongCoordinates() const {
  return image.height > run::tiles::largestShortSide || image.width > run::tiles::largestShortSide;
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
