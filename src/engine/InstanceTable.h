// Loaded filters: each catalog entry loaded as a module with its own filter record. The table is
// process-wide; an instance's id is its position, the only name that lasts between host operations.
#ifndef FILTERHOST_ENGINE_INSTANCETABLE_H
#define FILTERHOST_ENGINE_INSTANCETABLE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "run/ImageLayout.h"
#include "interface/FilterRecord.h"
#include "engine/ModuleLoading.h"

class RemoteInstance;

struct FilterInstance {
  PluginModule module;       // none when the module could not be loaded
  PluginEntry entry = nullptr;  // null when the module is null or lacks the export
  FilterRecord record{};     // zeroed at load; the host rewrites only its own fields later
  int catalogIndex = -1;
  pixels::ModeSupport modes{pixels::classicModes, false};  // from the catalog entry
  char errorText[256]{};     // what record.errorString points to while the plug-in runs
  // The plug-in's data word: 0 at load, then carried from one sequence of this instance to the
  // next, so that a plug-in keeping its globals behind it finds them again on reapply.
  intptr_t dataWord = 0;
  // Set by a restore from a saved state to a number never handed out before in the process, so
  // that the restore cache can tell its instance from whatever later holds the same position.
  uint64_t restoreSerial = 0;
  // Set when the plug-in crashed in this instance: it is never called again, and its module stays
  // loaded until unloadAllInstances, because unloading it would run its code once more.
  bool quarantined = false;
  // Set for an instance that runs in a worker process; module and entry are then null, and the
  // record is not used.
  std::shared_ptr<RemoteInstance> remote;
  // Settings restored from a saved state: the runs never ask for parameters, so that a plug-in
  // whose parameters selector opens its dialog replays what was saved without one.
  bool settingsRestored = false;
  // Saved block bytes not attached because the descriptor carries the settings; a save before
  // the first run writes them back, so that restoring and saving again loses nothing.
  std::vector<std::byte> withheldBlock;
  // The scripting parameters the plug-in left last, in the host's descriptor format, played back
  // to every later run of this instance.
  bool hasDescriptor = false;
  std::vector<std::byte> descriptor;
  // What the record's descriptorParameters points to during a run, and how the next run plays
  // the descriptor back (plugInDialogDisplay on the selection path, for its dialog).
  PIDescriptorParameters descriptorBlock{};
  int16_t playInfo = plugInDialogDontDisplay;
  Handle descriptorGiven = nullptr;  // the handle this run handed in, while the record holds it
};

namespace instances {

// Appends a new instance of the catalog entry; false (nothing appended) for an index outside
// the catalog. A module that fails to load (or crashes while it loads) still gives an instance,
// with null module and entry. Modules are loaded and released on the plug-in stack, guarded.
bool loadInstance(int catalogIndex, int* instanceId);
// Appends an instance of the catalog entry that lives in a worker process; false (nothing
// appended) for an index outside the catalog.
bool loadRemoteInstance(int catalogIndex, std::shared_ptr<RemoteInstance> remote, int* instanceId);
// Releases the module and removes the instance; later ids drop by one. Ignores a bad id, and
// keeps a quarantined instance where it is.
void unloadInstance(int instanceId);
// Releases every module and destroys the table; does nothing when there is none.
void unloadAllInstances();

FilterInstance* instanceAt(int instanceId);  // null for an id outside the table
int count();                                 // 0 when the table does not exist

// Goes up by one each time unloadAllInstances destroys a table. An id taken in one generation
// names nothing in a later one, even when a new instance has come to sit at that position.
unsigned generation();

}  // namespace instances

#endif
