// Saved filter states on disk: the host's state blob as a file, checked with the library's own
// reader before it is handed to the library, so that a wrong or damaged file is refused with a
// clear reason; and what a state holds, for the 'state' command.
#ifndef APPLY_FILTER_STATEFILE_H
#define APPLY_FILTER_STATEFILE_H

#include <cstdint>
#include <string>
#include <vector>

struct SavedState {
  std::vector<uint8_t> blob;
  std::string filterName;  // the name the blob restores by
  std::string modulePath;  // the module it was saved from
  int32_t blockSize = 0;   // bytes of the filter's parameter block
  int32_t savedInstanceId = 0;
  bool hasDescriptor = false;
  std::vector<uint8_t> descriptor;  // the scripting parameters, in the host's format
};

// Reads and checks a state file; throws ToolError ("not a saved filter state: ...").
SavedState readStateFile(const std::string& path);
// Parses a blob in memory; the reason for a refusal goes into why.
bool parseStateBlob(const std::vector<uint8_t>& blob, SavedState& state, std::string& why);

#endif
