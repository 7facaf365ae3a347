// Files the tool writes only for a while (partial writes, a batch's staged outputs, the state and
// catalog handed to its workers) carry their writer's mark in their names:
//   apply-filter-<machine>-<process id>-<process start time>
// (the machine as a hash of its MachineGuid, which every Wine prefix has its own of; the start
// time as 16 hex digits of its FILETIME). A process killed outright runs no code and cannot
// remove them, so a later run removes those whose writer has ended, in the folders it writes to.
// A process id alone would not do: ids are soon reused, under Wine especially.
#ifndef APPLY_FILTER_LEFTOVERS_H
#define APPLY_FILTER_LEFTOVERS_H

#include <string>

namespace leftovers {

// This process's mark ("apply-filter-1a2b3c4d-1234-01db5e...").
const std::string& ownMark();

// Deletes the folder's files (never folders or links) whose names carry a mark followed by one
// of the kinds the tool writes, and whose writers have ended: never another machine's (a shared
// folder, another Wine prefix) nor a process this one may not open. Names come from the folder's own listing, so
// nothing outside it is touched. A folder that cannot be listed is left as it is.
void removeFrom(const std::string& folder);

}  // namespace leftovers

#endif
