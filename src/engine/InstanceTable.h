// Loaded filters: each catalog entry loaded as a module with its own filter record, named by an id
// that the table never hands out twice, the only name that lasts between host operations.
#ifndef FILTERHOST_ENGINE_INSTANCETABLE_H
#define FILTERHOST_ENGINE_INSTANCETABLE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "run/portable/ImageLayout.h"
#include "interface/FilterRecord.h"
#include "engine/ModuleLoading.h"
#include "suites/ParameterBlock.h"

class InstanceRunner;
class RemoteInstance;

struct FilterInstance {
  PluginModule module;          // none when the module could not be loaded
  PluginEntry entry = nullptr;  // null when the module is null or lacks the export
  FilterRecord record{};        // zeroed at load; the host rewrites only its own fields later
  int catalogIndex = -1;
  run::pixels::ModeSupport modes{run::pixels::classicModes};  // from the catalog entry
  char errorText[256]{};  // what record.errorString points to while the plug-in runs
  // The plug-in's data word: 0 at load, then carried from one sequence of this instance to the
  // next, so that a plug-in keeping its globals behind it finds them again on reapply.
  intptr_t dataWord = 0;
  // Set when the plug-in crashed in this instance: it is never called again, and its module stays
  // loaded until unloadAllInstances, because unloading it would run its code once more.
  bool quarantined = false;
  // What calls its plug-in: this process's runner, or a worker's, never null.
  std::shared_ptr<InstanceRunner> runner;
  // Set for an instance that runs in a worker process, for its runner: the worker's side of it.
  // Module and entry are then null, and the record is not used.
  std::shared_ptr<RemoteInstance> remote;
  // Settings restored from a saved state: the runs never ask for parameters, so that a plug-in
  // whose parameters selector opens its dialog replays what was saved without one.
  bool settingsRestored = false;
  // Saved block bytes not attached because the descriptor carries the settings; a save before
  // the first run writes them back, so that restoring and saving again loses nothing.
  std::vector<std::byte> withheldBlock;
  suites::parameterblock::Kind withheldKind = suites::parameterblock::Kind::hostHandle;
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

class Catalog;

class InstanceTable {
 public:
  InstanceTable() = default;
  InstanceTable(const InstanceTable&) = delete;
  InstanceTable& operator=(const InstanceTable&) = delete;

  // Adds a new instance of the catalog entry and gives its id; false (nothing added) for an
  // index outside the catalog. A module that fails to load (or crashes while it loads) still
  // gives an instance, with null module and entry. Modules are loaded and released on the
  // plug-in stack, guarded.
  // runner calls it: this process's.
  bool load(const Catalog& catalog, int catalogIndex, std::shared_ptr<InstanceRunner> runner, int* instanceId);
  // Adds an instance of the catalog entry that lives in a worker process, called through runner;
  // false (nothing added) for an index outside the catalog.
  bool loadRemote(const Catalog& catalog, int catalogIndex, std::shared_ptr<InstanceRunner> runner,
                  std::shared_ptr<RemoteInstance> remote, int* instanceId);
  // Releases the module and removes the instance; the other ids stay as they are. Ignores an id
  // that names nothing, and keeps a quarantined instance.
  void unload(int instanceId);
  // Releases every module and empties the table. Ids are not handed out again: one taken before
  // names nothing after it, also once new instances are loaded.
  void unloadAll();

  // Null for an id that names no instance. The pointer lasts until the table next changes.
  FilterInstance* at(int instanceId);
  const FilterInstance* at(int instanceId) const;
  int count() const { return static_cast<int>(entries_.size()); }

 private:
  struct Entry {
    int id;
    FilterInstance instance;
  };
  bool add(FilterInstance instance, int* instanceId);
  size_t positionOf(int instanceId) const;  // entries_.size() when no entry has the id

  // In one block, in the order of their ids (handed out rising): a table of a thousand
  // instances gives its memory back whole when it is emptied.
  std::vector<Entry> entries_;
  int nextId_ = 0;
};

#endif
