// What a host object holds: the filter chosen (its catalog index and name) and the instance that
// last ran or was restored for it. Every change goes through one of the transitions below, so
// that a refused call, which makes none, leaves the object as it was.
#ifndef FILTERHOST_HOST_HOSTSTATE_H
#define FILTERHOST_HOST_HOSTSTATE_H

#include <cstddef>
#include <cstring>

class HostState {
 public:
  static constexpr size_t nameCapacity = 256;  // the name with its zero byte, as callers hold it

  bool hasSelection() const { return hasSelection_; }
  int selectedIndex() const { return selectedIndex_; }
  const char* filterName() const { return filterName_; }
  // The instance id last taken, -1 when none. It may name nothing any more (after unloadFilters;
  // see FilterHostInternal::holdsLiveInstance).
  int instanceId() const { return instanceId_; }

  // Chosen without the dialog (or confirmed in it): the next run loads a fresh instance of it.
  void select(int catalogIndex, const char* name) {
    hasSelection_ = true;
    selectedIndex_ = catalogIndex;
    setName(name);
    instanceId_ = -1;
  }
  // The dialog's list moved to index; nothing is confirmed yet.
  void dialogHighlighted(int index) { selectedIndex_ = index; }
  // The dialog was confirmed on its highlighted entry, named name.
  void dialogConfirmed(const char* name) {
    hasSelection_ = true;
    setName(name);
  }
  // The dialog was left without a choice: the index and name it showed stay, the choice goes.
  void dialogCancelled() { hasSelection_ = false; }
  // Forgets the choice, its name and the instance.
  void clear() {
    hasSelection_ = false;
    filterName_[0] = '\0';
    instanceId_ = -1;
  }
  // A run (or a restore) of instanceId succeeded: the object holds that instance.
  void runSucceeded(int instanceId) {
    hasSelection_ = true;
    instanceId_ = instanceId;
  }
  // A run failed after it had begun (not refused): the object is inactive, reapply runs nothing
  // until a new choice, while the name stays. heldInstance: the instance that stays held (the one
  // held before, or one that crashed and is kept in quarantine), -1 when none stays; getState
  // still saves it.
  void runFailed(int heldInstance) {
    hasSelection_ = false;
    instanceId_ = heldInstance;
  }
  // A freshly chosen filter failed its first run: choice, index and name go, and the instance
  // held before stays as it was.
  void freshChoiceFailed() {
    hasSelection_ = false;
    selectedIndex_ = -1;
    filterName_[0] = '\0';
  }
  // Restored from a saved state: the name as saved, and the restored instance.
  void restored(const char* name, int instanceId) {
    setName(name);
    runSucceeded(instanceId);
  }

 private:
  void setName(const char* name) {
    const size_t length = name != nullptr ? strnlen(name, nameCapacity - 1) : 0;
    if (length > 0) std::memmove(filterName_, name, length);
    filterName_[length] = '\0';
  }

  bool hasSelection_ = false;
  int selectedIndex_ = -1;
  char filterName_[nameCapacity] = {};
  int instanceId_ = -1;
};

#endif
