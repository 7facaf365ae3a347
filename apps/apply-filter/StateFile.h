// Saved filter states on disk: the host's state blob as a file, checked before it is handed to
// the library so that a wrong or damaged file is refused with a clear reason.
#ifndef APPLY_FILTER_STATEFILE_H
#define APPLY_FILTER_STATEFILE_H

#include <cstdint>
#include <string>
#include <vector>

struct SavedState {
  std::vector<uint8_t> blob;
  std::string filterName;  // the name the blob restores by
};

// Reads and checks a state file; throws ToolError ("not a saved filter state: ...").
SavedState readStateFile(const std::string& path);
// Parses a blob in memory; the reason for a refusal goes into why.
bool parseStateBlob(const std::vector<uint8_t>& blob, std::string& filterName, std::string& why);

#endif
