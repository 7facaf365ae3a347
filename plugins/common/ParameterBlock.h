// A filter's settings live in its parameter block, a handle made with the host's handle suite
// and kept in the record's parameters field; the host keeps it between runs and in saved states.
#ifndef FILTERHOST_PLUGINS_PARAMETERBLOCK_H
#define FILTERHOST_PLUGINS_PARAMETERBLOCK_H

#include <cstdint>
#include <cstring>

#include "PluginBasics.h"

namespace sample {

// Settings is a plain struct whose first member is a uint32_t signature naming its layout, so
// that a block from another filter or an older version is recognised and replaced by defaults.
// Saved states carry the block's bytes, so keep the layout fixed once published.

// Parameters selector: make the block if the record has none yet (the first run, or a restore
// of saved settings, which then overwrites its bytes) and put the defaults into a block that does
// not hold this filter's settings. Returns false when no memory could be had.
template <typename Settings>
bool ensureParameterBlock(FilterRecord* record, const Settings& defaults) {
  const HandleProcs* procs = record->handleProcs;
  if (procs == nullptr) return false;
  const auto size = static_cast<int32_t>(sizeof(Settings));
  if (record->parameters == nullptr) {
    record->parameters = procs->newProc(size);
    if (record->parameters == nullptr) return false;
  } else if (procs->getSizeProc(record->parameters) < size && procs->setSizeProc(record->parameters, size) != noErr) {
    return false;
  }
  Ptr data = procs->lockProc(record->parameters, 0);
  if (data == nullptr) return false;
  uint32_t signature = 0;
  std::memcpy(&signature, data, sizeof signature);
  if (signature != defaults.signature) std::memcpy(data, &defaults, sizeof(Settings));
  procs->unlockProc(record->parameters);
  return true;
}

// Any later selector: read the settings out of the block. A block that is missing, too short or
// of another layout gives the defaults, so a damaged saved state cannot mislead the filter.
template <typename Settings>
Settings readParameterBlock(const FilterRecord* record, const Settings& defaults) {
  const HandleProcs* procs = record->handleProcs;
  if (procs == nullptr || record->parameters == nullptr) return defaults;
  if (procs->getSizeProc(record->parameters) < static_cast<int32_t>(sizeof(Settings))) return defaults;
  Ptr data = procs->lockProc(record->parameters, 0);
  if (data == nullptr) return defaults;
  Settings settings;
  std::memcpy(&settings, data, sizeof(Settings));
  procs->unlockProc(record->parameters);
  return settings.signature == defaults.signature ? settings : defaults;
}

// Writes settings the user chose (in a dialog) back into the block.
template <typename Settings>
void writeParameterBlock(FilterRecord* record, const Settings& settings) {
  const HandleProcs* procs = record->handleProcs;
  if (procs == nullptr || record->parameters == nullptr) return;
  Ptr data = procs->lockProc(record->parameters, 0);
  if (data == nullptr) return;
  std::memcpy(data, &settings, sizeof(Settings));
  procs->unlockProc(record->parameters);
}

}  // namespace sample

#endif
