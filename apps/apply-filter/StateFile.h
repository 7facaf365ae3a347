// Saved filter states and presets on disk, through the library's state interface: a state file
// is checked by the library's blob reader before it is handed to a host, so that a wrong or
// damaged file is refused with a clear reason; a preset is read strictly, and a refusal names
// its line and column.
#ifndef APPLY_FILTER_STATEFILE_H
#define APPLY_FILTER_STATEFILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "filterhost/filterhost_c.h"

struct SavedState {
  std::vector<uint8_t> blob;
  std::string filterName;  // the name the blob restores by
  std::string modulePath;  // the module it was saved from
};

// A filterhost_state of the library's, closed with its owner.
class OpenState {
 public:
  explicit OpenState(filterhost_state* state) : state_(state) {}
  ~OpenState() { filterhost_state_close(state_); }
  OpenState(OpenState&& other) noexcept : state_(other.state_) { other.state_ = nullptr; }
  OpenState(const OpenState&) = delete;
  OpenState& operator=(const OpenState&) = delete;
  OpenState& operator=(OpenState&&) = delete;
  filterhost_state* get() const { return state_; }

 private:
  filterhost_state* state_;
};

// Reads and checks a state file; throws ToolError ("not a saved filter state: ...").
OpenState openStateFile(const std::string& path);
// The same, keeping the file's bytes as they are for the library.
SavedState readStateFile(const std::string& path);
// Reads a preset; throws ToolError with exit code 2 naming "path:line:column" and the cause.
OpenState openPresetFile(const std::string& path);
// The blob of an open state; subject names it in the error when the library cannot write it.
SavedState savedStateOf(const OpenState& state, const std::string& subject);
// The preset document of an open state.
std::string presetTextOf(const OpenState& state);

#endif
