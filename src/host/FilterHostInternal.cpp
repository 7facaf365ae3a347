// The host object: its fields, cloning, and the run operations that combine the dialog, the
// instance table and the selector driver.
#include "host/FilterHostInternal.h"

#include <cstring>

#include "engine/InstanceTable.h"
#include "engine/RunContext.h"
#include "engine/SelectorDriver.h"
#include "ui/SelectionDialog.h"

FilterHostInternal::FilterHostInternal() : moduleHandle(libraryModuleHandle) {}

// Releases nothing: the instance it names stays loaded, the shared lists are untouched.
FilterHostInternal::~FilterHostInternal() = default;

void FilterHostInternal::holdInstance(int id) {
  instanceId = id;
  instanceGeneration = instances::generation();
}

bool FilterHostInternal::holdsLiveInstance() const {
  return instanceId != -1 && instanceGeneration == instances::generation() &&
         instances::instanceAt(instanceId) != nullptr;
}

FilterHost* FilterHostInternal::clone() {
  auto* copy = new FilterHostInternal();
  copy->instanceId = instanceId;
  copy->instanceGeneration = instanceGeneration;
  copy->hasSelection = hasSelection;
  copy->selectedIndex = selectedIndex;
  std::memcpy(copy->filterName, filterName, sizeof filterName);
  copy->moduleHandle = moduleHandle;
  return copy;
}

// A missing image runs nothing; it is passed on as an empty one, which every run refuses, so
// that it fails exactly as any other refused run does.
namespace {
ImageBuffer orEmpty(const ImageBuffer* image) { return image ? *image : ImageBuffer{0, 0, 0, nullptr}; }
}  // namespace

bool FilterHostInternal::selectAndApply(ImageBuffer* image, HWND parent) {
  runSelectionDialog(this, parent);
  if (!hasSelection) return false;
  const ImageBuffer target = orEmpty(image);
  // Always a fresh instance, also when this host already holds one of the same filter.
  int freshId = -1;
  applyFilter(&freshId, selectedIndex, target.byteCount, target.rows, target.columns, target.pixels,
              &hasSelection);
  if (hasSelection) {
    holdInstance(freshId);  // the instance held before stays loaded until unloadFilters
    return true;
  }
  selectedIndex = -1;
  filterName[0] = '\0';
  return false;
}

bool FilterHostInternal::reapply(ImageBuffer* image) {
  if (!hasSelection) return false;
  const ImageBuffer target = orEmpty(image);
  applyFilter(&instanceId, selectedIndex, target.byteCount, target.rows, target.columns,
              target.pixels, &hasSelection);
  return hasSelection;
}

const char* FilterHostInternal::getFilterName() { return filterName; }

void FilterHostInternal::applyFilter(int* instanceIdInOut, int catalogIndex, int byteCount, int rows,
                                     int columns, unsigned char* pixels, bool* succeeded) {
  RunContext context;
  bool loadedHere = false;
  if (*instanceIdInOut == -1) {
    int newId = -1;
    if (!instances::loadInstance(catalogIndex, &newId)) {
      // A catalog index that names no entry (a stale selection after unloadFilters).
      *succeeded = false;
      return;
    }
    *instanceIdInOut = newId;
    // Taken now, before the run: a fault raised in the plug-in leaves the id held and valid.
    if (instanceIdInOut == &instanceId) instanceGeneration = instances::generation();
    loadedHere = true;
  } else if (instanceIdInOut == &instanceId && !holdsLiveInstance()) {
    // This host's id was taken before unloadFilters: it names nothing now, and whatever
    // instance sits at that position belongs to someone else.
    *succeeded = false;
    return;
  } else if (instances::instanceAt(*instanceIdInOut) == nullptr) {
    *succeeded = false;
    return;
  }
  *succeeded = runFilter(context, *instanceIdInOut, rows, columns, byteCount, pixels);
  if (!*succeeded && loadedHere) {
    instances::unloadInstance(*instanceIdInOut);
    *instanceIdInOut = -1;
  }
}

void FilterHostInternal::reserved1() {}
void FilterHostInternal::reserved2() {}
