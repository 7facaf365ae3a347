// Saving a host's filter as a blob and restoring it: the whole parameter block, the module path
// and the name go out; a blob coming back is checked whole before anything of it is used.
#include <cstdlib>
#include <cstring>
#include <new>

#include "catalog/Catalog.h"
#include "engine/InstanceTable.h"
#include "engine/ParameterBlock.h"
#include "engine/RunContext.h"
#include "engine/SelectorDriver.h"
#include "host/FilterHostInternal.h"
#include "host/RestoreCache.h"
#include "host/StateBlob.h"
#include "suites/Suites.h"

namespace {

std::span<const std::byte> bytesOf(const void* data, size_t size) {
  return {static_cast<const std::byte*>(data), size};
}

}  // namespace

void FilterHostInternal::getState(unsigned char** blob, int* size) {
  if (blob == nullptr || size == nullptr) return;
  *blob = nullptr;
  *size = 0;
  // An id held from before an unloadFilters names no instance, or another one: nothing to save.
  if (!holdsLiveInstance()) return;

  unsigned char* parameterBytes = nullptr;
  int parameterLength = 0;
  unsigned char* modulePath = nullptr;
  int pathLength = 0;
  captureState(&parameterBytes, &parameterLength, &modulePath, &pathLength, instanceId);
  if (modulePath != nullptr) {
    // The name as saved, cut to the 255 characters the format and the field can hold.
    char name[256];
    const size_t nameCharacters = strnlen(filterName, sizeof name - 1);
    std::memcpy(name, filterName, nameCharacters);
    name[nameCharacters] = '\0';
    const stateblob::StateFields fields{
        bytesOf(parameterBytes, static_cast<size_t>(parameterLength)),
        bytesOf(modulePath, static_cast<size_t>(pathLength)), bytesOf(name, nameCharacters + 1),
        instanceId};
    int32_t blobSize = 0;
    unsigned char* written = stateblob::writeBlob(fields, &blobSize);
    if (written != nullptr) {
      *blob = written;
      *size = blobSize;
    }
  }
  std::free(parameterBytes);
  std::free(modulePath);
}

// Hands out malloc'd copies of the whole parameter block (0 bytes when the plug-in made none)
// and of the module path with its zero byte. Nothing is read past the block's size as the handle
// suite reports it. When the instance does not exist, or its block is above the largest a blob
// carries, both copies are null and both lengths -1.
void FilterHostInternal::captureState(unsigned char** parameterBytes, int* parameterLength,
                                      unsigned char** modulePath, int* pathLength,
                                      int capturedId) {
  *parameterBytes = nullptr;
  *parameterLength = -1;
  *modulePath = nullptr;
  *pathLength = -1;
  RunContext context;
  const FilterInstance* instance = instances::instanceAt(capturedId);
  if (instance == nullptr) return;
  const Handle parameters = instance->record.parameters;
  // The host's own suite, not the record's pointer to it, which the plug-in could have changed.
  // A block the suite did not make is saved as no bytes; a pointer that cannot be read at all
  // leaves nothing to save.
  const int32_t blockSize = parameterblock::sizeOf(parameters);
  if (blockSize < 0 || blockSize > stateblob::maxParameterLength) return;

  const CatalogEntry* entry = catalog::entryAt(instance->catalogIndex);
  const std::string path = entry != nullptr ? entry->modulePath : std::string();

  // malloc(0) may give null; one spare byte keeps "no bytes" apart from "no copy".
  auto* parameterCopy = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(blockSize) + 1));
  auto* pathCopy = static_cast<unsigned char*>(std::malloc(path.size() + 1));
  if (parameterCopy == nullptr || pathCopy == nullptr) {
    std::free(parameterCopy);
    std::free(pathCopy);
    return;
  }
  if (blockSize > 0 && parameterblock::copyOut(parameters, parameterCopy, blockSize) != blockSize) {
    std::free(parameterCopy);
    std::free(pathCopy);
    return;
  }
  std::memcpy(pathCopy, path.c_str(), path.size() + 1);
  *parameterBytes = parameterCopy;
  *parameterLength = blockSize;
  *modulePath = pathCopy;
  *pathLength = static_cast<int>(path.size() + 1);
}

int FilterHostInternal::setState(const unsigned char* blob) {
  stateblob::StateFields fields;
  if (stateblob::readBlob(blob, &fields) != stateblob::BlobFault::none) {
    instanceId = -1;
    hasSelection = false;
    filterName[0] = '\0';
    return setStateMalformedBlob;
  }
  // The name is taken before the restore, whatever its outcome; the reader checked that it
  // fits and ends with its only zero byte.
  std::memcpy(filterName, fields.filterName.data(), fields.filterName.size());

  const int parameterLength = static_cast<int>(fields.parameterBytes.size());
  int result = setStateRestoreFailed;
  restoreInstance(reinterpret_cast<const unsigned char*>(fields.parameterBytes.data()),
                  &parameterLength, filterName, fields.savedInstanceId, &result);
  if (result >= 0) {
    holdInstance(result);  // with the table generation, so that unloadFilters makes it stale
    hasSelection = true;
    return setStateRestored;
  }
  instanceId = -1;
  hasSelection = false;
  filterName[0] = '\0';
  return result;
}

// The catalog index of the first entry named name, through the enumeration protocol; -1 when
// none has it (an empty catalog among others).
static int findFilterByName(FilterHostInternal& host, const char* name) {
  char candidate[256] = {};
  int cursor = -1;
  bool more = false;
  host.nextFilterName(candidate, &cursor, &more);
  if (!more) return -1;
  cursor = 0;
  do {
    host.nextFilterName(candidate, &cursor, &more);
    if (std::strncmp(candidate, name, sizeof candidate) == 0) return cursor;
  } while (more);
  return -1;
}

void FilterHostInternal::restoreInstance(const unsigned char* parameterBytes,
                                         const int* parameterLength, const char* name, int key,
                                         int* result) {
  // The key alone decides: a restored key gives its instance without calling the plug-in.
  const int cachedId = restorecache::find(key);
  if (cachedId >= 0) {
    *result = cachedId;
    return;
  }
  RunContext context;
  const int catalogIndex = findFilterByName(*this, name);
  int newId = -1;
  if (catalogIndex < 0 || !instances::loadInstance(catalogIndex, &newId)) {
    *result = setStateNameNotFound;
    return;
  }

  // A fault inside the plug-in comes back as an outcome: the restore fails and the
  // application goes on.
  PluginFault fault;
  const RestoreOutcome outcome =
      restoreParameters(context, newId, parameterBytes, *parameterLength, &fault);
  bool kept = outcome == RestoreOutcome::restored || outcome == RestoreOutcome::refused;
  if (kept) {
    try {
      restorecache::remember(key, newId);
    } catch (const std::bad_alloc&) {
      kept = false;
    }
  }
  if (!kept) {
    instances::unloadInstance(newId);
    *result = setStateRestoreFailed;
    return;
  }
  *result = newId;
}
