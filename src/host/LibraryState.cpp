// The process's library state.
#include "host/LibraryState.h"

#include "run/HeldOutput.h"

// Empties the shared state that libraryState() builds on its first call; held output goes first.
void LibraryState::unloadAll() {
  run::heldoutput::releaseAll();
  catalog.clear();
  instances.unloadAll();
  restores.clear();
  catalog.setFiltersLoaded(false);
}

LibraryState& libraryState() {
  static LibraryState state;
  return state;
}
