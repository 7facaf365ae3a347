// Reading states and presets through the library, which checks every length and the nesting
// of the scripting parameters as it does for a blob handed to a host.
#include "StateFile.h"

#include <cstdlib>
#include <memory>

#include "FileSystem.h"
#include "ToolError.h"

namespace {

// Presets are small texts; a bound keeps a wrong file from being read whole.
constexpr size_t maxPresetBytes = 256 * 1024 * 1024;

OpenState openBlob(const std::vector<uint8_t>& blob, const std::string& path) {
  char why[200] = "";
  filterhost_state* state = blob.size() > 0x7FFFFFFF
                                ? nullptr
                                : filterhost_state_open(blob.data(), static_cast<int>(blob.size()), why, sizeof why);
  if (state == nullptr) throw ToolError(path, std::string("not a saved filter state: ") + why);
  return OpenState(state);
}

}  // namespace

OpenState openStateFile(const std::string& path) { return openBlob(files::readWholeFile(path), path); }

// The file's own bytes, checked, go to the library: the same bytes restore the same instance.
SavedState readStateFile(const std::string& path) {
  SavedState saved;
  saved.blob = files::readWholeFile(path);
  const OpenState state = openBlob(saved.blob, path);
  saved.filterName = filterhost_state_filter_name(state.get());
  saved.modulePath = filterhost_state_module_path(state.get());
  return saved;
}

OpenState openPresetFile(const std::string& path) {
  const std::vector<uint8_t> text = files::readWholeFile(path);
  if (text.size() > maxPresetBytes) throw ToolError(path, "a preset of more than 256 MiB", exitUnreadableSettings);
  char why[600] = "";
  filterhost_state* state = filterhost_state_from_preset(reinterpret_cast<const char*>(text.data()),
                                                         static_cast<int>(text.size()), why, sizeof why);
  if (state == nullptr) {
    // "line:column: what was expected"
    const std::string reason = why;
    const size_t colon = reason.find(": ");
    if (colon == std::string::npos) throw ToolError(path, reason, exitUnreadableSettings);
    throw ToolError(path + ":" + reason.substr(0, colon), reason.substr(colon + 2), exitUnreadableSettings);
  }
  return OpenState(state);
}

SavedState savedStateOf(const OpenState& state, const std::string& subject) {
  unsigned char* blob = nullptr;
  int size = 0;
  const int written = filterhost_state_write(state.get(), &blob, &size);
  if (written == FILTERHOST_OUT_OF_MEMORY) throw std::bad_alloc();
  if (written != FILTERHOST_OK)
    throw ToolError(subject, "its settings are beyond what a saved state can hold", exitUnreadableSettings);
  const std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(blob, filterhost_free_state);
  SavedState saved;
  saved.blob.assign(blob, blob + size);
  saved.filterName = filterhost_state_filter_name(state.get());
  saved.modulePath = filterhost_state_module_path(state.get());
  return saved;
}

std::string presetTextOf(const OpenState& state) {
  char* json = nullptr;
  if (filterhost_state_to_preset(state.get(), &json) != FILTERHOST_OK) throw std::bad_alloc();
  const std::unique_ptr<char, void (*)(char*)> owned(json, filterhost_state_free_text);
  return json;
}
