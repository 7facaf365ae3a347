// Saving a host's filter as a blob and restoring it: the whole parameter block, the module path
// and the name go out; a blob coming back is checked whole before anything of it is used.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "catalog/Catalog.h"
#include "engine/InstanceTable.h"
#include "engine/ParameterBlock.h"
#include "engine/RunContext.h"
#include "engine/SelectorDriver.h"
#include "host/FilterHostInternal.h"
#include "host/RestoreCache.h"
#include "host/StateBlob.h"
#include "suites/Suites.h"
#include "support/Utf8Text.h"
#include "support/WideText.h"

namespace {

std::span<const std::byte> bytesOf(const void* data, size_t size) {
  return {static_cast<const std::byte*>(data), size};
}

}  // namespace

void FilterHostInternal::getStateChecked(unsigned char** blob, int* size) {
  if (blob == nullptr || size == nullptr) {
    report.fail(FilterHostResult::refusedArgument, "no place for the blob was given");
    return;
  }
  *blob = nullptr;
  *size = 0;
  // An id held from before an unloadFilters names no instance, or another one: nothing to save.
  if (!holdsLiveInstance()) {
    report.fail(FilterHostResult::notFound, "no filter has run or been restored: nothing to save");
    return;
  }
  const int instanceId = state.instanceId();
  const char* filterName = state.filterName();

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
  if (*blob != nullptr) {
    report.succeeded();
  } else {
    report.fail(FilterHostResult::outOfMemory, "the state of filter '%s' could not be saved", filterName);
  }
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
  // A remote instance's block is the copy its worker last reported.
  const unsigned char* remoteBytes = nullptr;
  const int32_t blockSize = instance->remote ? isolatedruns::parameterBlock(*instance, &remoteBytes)
                                             : parameterblock::sizeOf(parameters);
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
  if (remoteBytes != nullptr && blockSize > 0) {
    std::memcpy(parameterCopy, remoteBytes, static_cast<size_t>(blockSize));
  } else if (blockSize > 0 && parameterblock::copyOut(parameters, parameterCopy, blockSize) != blockSize) {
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

int FilterHostInternal::setStateChecked(const unsigned char* blob, const int* size) {
  stateblob::StateFields fields;
  stateblob::BlobFault fault = stateblob::BlobFault::none;
  if (size == nullptr) {
    fault = stateblob::readBlob(blob, &fields);
  } else if (blob == nullptr || *size < 0) {
    fault = stateblob::BlobFault::totalSizeOutOfRange;
  } else {
    // The caller's size is the end of the world, and the blob must say the same of itself.
    int32_t ownSize = 0;
    if (*size >= 4) std::memcpy(&ownSize, blob, sizeof ownSize);
    fault = ownSize != *size ? stateblob::BlobFault::totalSizeOutOfRange
                             : stateblob::readBlob(
                                   std::span(reinterpret_cast<const std::byte*>(blob),
                                             static_cast<size_t>(*size)),
                                   &fields);
  }
  if (fault != stateblob::BlobFault::none) {
    // Refused before anything of it was used: the host keeps what it held.
    report.fail(FilterHostResult::refusedArgument, "the saved state is malformed or truncated");
    return setStateMalformedBlob;
  }
  if (currentRun != nullptr) {
    report.fail(FilterHostResult::refusedArgument, "a filter is running already");
    return setStateRestoreFailed;
  }
  // The reader checked that the name fits and ends with its only zero byte. Blobs saved before
  // names were UTF-8 hold them in the ANSI code page: such a name is read in it.
  std::string savedName(reinterpret_cast<const char*>(fields.filterName.data()));
  if (!utf8::isWellFormed(savedName)) {
    savedName = toUtf8(toWide(savedName));
    savedName.resize(utf8::cutLength(savedName, catalog::longestNameLength));
  }
  const char* name = savedName.c_str();

  const int parameterLength = static_cast<int>(fields.parameterBytes.size());
  int result = setStateRestoreFailed;
  lastRestoreFault_ = PluginFault{};
  isolationSettings.lastFailure.clear();
  restoreInstance(reinterpret_cast<const unsigned char*>(fields.parameterBytes.data()),
                  &parameterLength, name, fields.savedInstanceId, &result);
  if (result >= 0) {
    state.restored(name, result, instances::generation());
    report.succeeded();
    return setStateRestored;
  }
  if (result == setStateNameNotFound) {
    report.fail(FilterHostResult::notFound, "no filter named '%s' is in the catalog", name);
  } else if (!isolationSettings.lastFailure.empty()) {
    report.fail(FilterHostResult::workerFailed, "filter '%s' could not be restored: %s", name,
                isolationSettings.lastFailure.c_str());
  } else if (lastRestoreFault_.raised()) {
    report.pluginFault(name, filterSelectorParameters, lastRestoreFault_, lastRestoreModule_);
  } else {
    report.fail(FilterHostResult::pluginError, "filter '%s' could not be restored", name);
  }
  // The Part-defined outcome of a restore that was tried: the host holds nothing.
  state.clear();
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
  if (catalogIndex < 0 || !isolatedruns::loadInstance(isolationSettings, catalogIndex, &newId)) {
    *result = setStateNameNotFound;
    return;
  }

  // A fault inside the plug-in comes back as an outcome: the restore fails and the
  // application goes on.
  PluginFault fault;
  FilterInstance* loaded = instances::instanceAt(newId);
  context.ownerWindow = callOwner;  // the window given to setStateWithOwner, if any
  const RestoreOutcome outcome =
      loaded->remote ? isolatedruns::restore(isolationSettings, *loaded, parameterBytes, *parameterLength, &fault)
                     : restoreParameters(context, newId, parameterBytes, *parameterLength, &fault);
  if (outcome == RestoreOutcome::faulted) {
    lastRestoreFault_ = fault;
    const FilterInstance* instance = instances::instanceAt(newId);
    lastRestoreModule_ = instance != nullptr ? instance->module : nullptr;
  }
  bool kept = outcome == RestoreOutcome::restored || outcome == RestoreOutcome::refused;
  if (kept) {
    try {
      restorecache::remember(key, newId);
    } catch (const std::bad_alloc&) {
      kept = false;
    }
  }
  if (!kept) {
    instances::unloadInstance(newId);  // a quarantined instance stays, with its module
    *result = setStateRestoreFailed;
    return;
  }
  *result = newId;
}
