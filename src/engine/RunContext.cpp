// Creating a context takes the shared creation step; destroying it releases the tile buffers.
#include "engine/RunContext.h"

#include "catalog/Catalog.h"

RunContext* currentRun = nullptr;

RunContext::RunContext() { catalog::ensureCreated(); }

RunContext::~RunContext() {
  delete[] inBuffer;
  delete[] outBuffer;
}
