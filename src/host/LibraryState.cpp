// The process's library state.
#include "host/LibraryState.h"

#include "engine/HeldOutput.h"

void LibraryState::unloadAll() {
  engine::heldoutput::releaseAll();
  catalog.clear();
  instances.unloadAll();
  restores.clear();
  catalog.setFiltersLoaded(false);
}

LibraryState& libraryState() {
  static LibraryState state;
  return state;
}
