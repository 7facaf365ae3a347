// Saving a host's filter as a blob and restoring it: the whole parameter block, the module path,
// the name and the scripting parameters go out; a blob coming back is checked whole before
// anything of it is used, and is restored without calling the plug-in (its next run replays it).
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "catalog/Catalog.h"
#include "engine/InstanceRunner.h"
#include "engine/InstanceTable.h"
#include "suites/ParameterBlock.h"
#include "run/CurrentRun.h"
#include "run/RunContext.h"
#include "engine/SelectorDriver.h"
#include "host/FilterHostInternal.h"
#include "host/portable/StateBlob.h"
#include "suites/Suites.h"
#include "support/portable/Utf8Text.h"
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

  suites::parameterblock::Settings settings;
  std::string modulePath;
  if (capturedSettings(instanceId, &settings, &modulePath)) {
    // The name as saved, cut to the 255 characters the format and the field can hold.
    char name[256];
    const size_t nameCharacters = strnlen(filterName, sizeof name - 1);
    std::memcpy(name, filterName, nameCharacters);
    name[nameCharacters] = '\0';
    host::stateblob::StateFields fields{settings.bytes,
                                        bytesOf(modulePath.c_str(), modulePath.size() + 1),
                                        bytesOf(name, nameCharacters + 1),
                                        instanceId,
                                        false,
                                        {},
                                        static_cast<int32_t>(settings.kind)};
    const FilterInstance* instance = library.instances.at(instanceId);
    if (instance != nullptr && instance->hasDescriptor) {
      fields.hasDescriptor = true;
      fields.descriptor = instance->descriptor;
    }
    int32_t blobSize = 0;
    unsigned char* written = host::stateblob::writeBlob(fields, &blobSize);
    if (written != nullptr) {
      *blob = written;
      *size = blobSize;
    }
  }
  if (*blob != nullptr) {
    report.succeeded();
  } else {
    report.fail(FilterHostResult::outOfMemory, "the state of filter '%s' could not be saved", filterName);
  }
}

bool FilterHostInternal::capturedSettings(int capturedId, suites::parameterblock::Settings* settings,
                                          std::string* modulePath) {
  const FilterInstance* instance = library.instances.at(capturedId);
  if (instance == nullptr) return false;
  *settings = instance->runner->settingsToSave(*instance);
  if (settings->bytes.size() > static_cast<size_t>(host::stateblob::maxParameterLength)) return false;
  const CatalogEntry* entry = library.catalog.entryAt(instance->catalogIndex);
  *modulePath = entry != nullptr ? entry->modulePath : std::string();
  return true;
}

// Hands out malloc'd copies of the whole parameter block (0 bytes when the plug-in made none)
// and of the module path with its zero byte. When the instance does not exist, or its block is
// above the largest a blob carries, both copies are null and both lengths -1.
void FilterHostInternal::captureState(unsigned char** parameterBytes, int* parameterLength, unsigned char** modulePath,
                                      int* pathLength, int capturedId) {
  *parameterBytes = nullptr;
  *parameterLength = -1;
  *modulePath = nullptr;
  *pathLength = -1;
  suites::parameterblock::Settings settings;
  std::string path;
  try {
    if (!capturedSettings(capturedId, &settings, &path)) return;
  } catch (const std::bad_alloc&) {
    return;
  }
  // malloc(0) may give null; one spare byte keeps "no bytes" apart from "no copy".
  auto* parameterCopy = static_cast<unsigned char*>(std::malloc(settings.bytes.size() + 1));
  auto* pathCopy = static_cast<unsigned char*>(std::malloc(path.size() + 1));
  if (parameterCopy == nullptr || pathCopy == nullptr) {
    std::free(parameterCopy);
    std::free(pathCopy);
    return;
  }
  if (!settings.bytes.empty()) std::memcpy(parameterCopy, settings.bytes.data(), settings.bytes.size());
  std::memcpy(pathCopy, path.c_str(), path.size() + 1);
  *parameterBytes = parameterCopy;
  *parameterLength = static_cast<int>(settings.bytes.size());
  *modulePath = pathCopy;
  *pathLength = static_cast<int>(path.size() + 1);
}

int FilterHostInternal::setStateChecked(const unsigned char* blob, const int* size) {
  host::stateblob::StateFields fields;
  host::stateblob::BlobFault fault = host::stateblob::BlobFault::none;
  if (size == nullptr) {
    fault = host::stateblob::readBlob(blob, &fields);
  } else if (blob == nullptr || *size < 0) {
    fault = host::stateblob::BlobFault::totalSizeOutOfRange;
  } else {
    // The caller's size is the end of the world, and the blob must say the same of itself.
    int32_t ownSize = 0;
    if (*size >= 4) std::memcpy(&ownSize, blob, sizeof ownSize);
    fault = ownSize != *size
                ? host::stateblob::BlobFault::totalSizeOutOfRange
                : host::stateblob::readBlob(
                      std::span(reinterpret_cast<const std::byte*>(blob), static_cast<size_t>(*size)), &fields);
  }
  if (fault != host::stateblob::BlobFault::none) {
    // Refused before anything of it was used: the host keeps what it held.
    report.fail(FilterHostResult::refusedArgument, "the saved state is malformed or truncated");
    return setStateMalformedBlob;
  }
  if (runInProgress()) {
    report.fail(FilterHostResult::refusedArgument, "a filter is running already");
    return setStateRestoreFailed;
  }
  // The reader checked that the name fits and ends with its only zero byte. Blobs saved before
  // names were UTF-8 hold them in the ANSI code page: such a name is read in it.
  std::string savedName(reinterpret_cast<const char*>(fields.filterName.data()));
  if (!support::utf8::isWellFormed(savedName)) {
    savedName = support::toUtf8(support::toWide(savedName));
    savedName.resize(support::utf8::cutLength(savedName, catalog::longestNameLength));
  }
  const char* name = savedName.c_str();

  // The name the filter is looked for by; a converted one stands in for the blob's own bytes.
  fields.filterName = bytesOf(name, savedName.size() + 1);
  int32_t totalSize = 0;
  std::memcpy(&totalSize, blob, sizeof totalSize);  // checked by the reader
  int result = setStateRestoreFailed;
  isolationSettings.lastFailure.clear();
  restoreInstance(fields, bytesOf(blob, static_cast<size_t>(totalSize)), &result);
  if (result >= 0) {
    state.restored(name, result);
    report.succeeded();
    return setStateRestored;
  }
  if (result == setStateNameNotFound) {
    report.fail(FilterHostResult::notFound, "no filter named '%s' is in the catalog", name);
  } else if (!isolationSettings.lastFailure.empty()) {
    report.fail(FilterHostResult::workerFailed, "filter '%s' could not be restored: %s", name,
                isolationSettings.lastFailure.c_str());
  } else {
    report.fail(FilterHostResult::notFound,
                "filter '%s' could not be restored: its module could not be loaded or has no entry point", name);
  }
  // A restore that was tried and failed leaves the host holding nothing.
  state.clear();
  return result;
}

namespace {

std::string_view textOf(std::span<const std::byte> withZero) {
  if (withZero.empty()) return {};
  return {reinterpret_cast<const char*>(withZero.data()), withZero.size() - 1};
}

// Paths and file names compare as Windows compares them: without regard to ASCII case.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string_view fileNameOf(std::string_view path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool samePath(std::string_view saved, const std::string& entry) { return sameIgnoringCase(saved, entry); }
bool sameFileName(std::string_view saved, const std::string& entry) {
  return sameIgnoringCase(fileNameOf(saved), fileNameOf(entry));
}

// The lowest catalog index whose entry has the saved name and a module that matches.
int findInCatalog(const Catalog& catalog, std::string_view name, std::string_view savedPath,
                  bool (*matches)(std::string_view saved, const std::string& entry)) {
  for (int index = 0, count = catalog.count(); index < count; ++index) {
    const CatalogEntry* entry = catalog.entryAt(index);
    if (entry != nullptr && entry->name == name && matches(savedPath, entry->modulePath)) return index;
  }
  return -1;
}

// The catalog index of the first entry named name, through the enumeration protocol; -1 when
// none has it (an empty catalog among others).
int findFilterByName(FilterHostInternal& host, const char* name) {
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

// Same-named filters are common (every unnamed filter made with one tool is "Untitled"), so the
// saved module decides first: the same path, then a module of the same file name elsewhere (a
// moved plug-in folder), and only then the name alone.
int findFilterFor(FilterHostInternal& host, const host::stateblob::StateFields& fields) {
  const std::string_view name = textOf(fields.filterName);
  const std::string_view path = textOf(fields.modulePath);
  if (!path.empty()) {
    int index = findInCatalog(host.library.catalog, name, path, samePath);
    if (index < 0) index = findInCatalog(host.library.catalog, name, path, sameFileName);
    if (index >= 0) return index;
  }
  return findFilterByName(host, reinterpret_cast<const char*>(fields.filterName.data()));
}

}  // namespace

void FilterHostInternal::restoreInstance(const host::stateblob::StateFields& fields, std::span<const std::byte> blob,
                                         int* result) {
  // The same bytes give the instance they were restored into, without loading anything.
  const int cachedId = library.restores.find(blob, library.instances);
  if (cachedId >= 0) {
    *result = cachedId;
    return;
  }
  const int catalogIndex = findFilterFor(*this, fields);
  int newId = -1;
  if (catalogIndex < 0 || !host::isolatedruns::loadInstance(isolationSettings, library, catalogIndex, &newId)) {
    *result = setStateNameNotFound;
    return;
  }
  // No plug-in code runs here: the next run replays the saved settings as a reapply would. A
  // worker process attaches them to its own instance the same way.
  const auto* bytes = reinterpret_cast<const unsigned char*>(fields.parameterBytes.data());
  const int length = static_cast<int>(fields.parameterBytes.size());
  const auto kind = static_cast<suites::parameterblock::Kind>(fields.parameterKind);  // checked by the reader
  bool kept = false;
  bool attached = false;
  try {
    FilterInstance* loaded = library.instances.at(newId);
    const std::shared_ptr<InstanceRunner> runner = loaded->runner;
    const std::vector<std::byte> descriptor(fields.descriptor.begin(), fields.descriptor.end());
    SavedSettings saved;
    saved.bytes = bytes;
    saved.length = length;
    saved.descriptor = fields.hasDescriptor ? &descriptor : nullptr;
    saved.kind = kind;
    const RunOutcome outcome = runner->restore(*loaded, saved, runnerCall());
    if (outcome.kind == RunKind::workerFailed || outcome.kind == RunKind::workerUnavailable)
      isolationSettings.lastFailure = outcome.detail;
    kept = outcome.completed();
    attached = kept && !runner->inWorker();
    if (kept) library.restores.remember(blob, newId, library.instances);
  } catch (const std::bad_alloc&) {
    if (attached) suites::parameterblock::disposeSettings(kind, library.instances.at(newId)->record.parameters);
    kept = false;
  }
  if (!kept) {
    library.instances.unload(newId);
    *result = setStateRestoreFailed;
    return;
  }
  *result = newId;
}
