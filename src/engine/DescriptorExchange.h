// Scripting parameters across the runs of an instance: handed to the plug-in before a run,
// taken over from the record after every selector, released when the run ends however it ends.
#ifndef FILTERHOST_ENGINE_DESCRIPTOREXCHANGE_H
#define FILTERHOST_ENGINE_DESCRIPTOREXCHANGE_H

#include "engine/InstanceTable.h"

namespace engine::descriptors {

// Points the record at the instance's block and fills it: version 0, the instance's playInfo,
// both procedure tables, and a new handle with the instance's descriptor (null without one).
void beginRun(FilterInstance& instance) noexcept;

// After a selector: a descriptor handle the plug-in put in the block that the host did not hand
// in is taken over (kept with the instance when it is one of this host's descriptors, the
// previous one replaced) and disposed of; the block's field is cleared.
void collect(FilterInstance& instance) noexcept;

// At the end of a run: the handle handed in and still in the block is disposed of, and later
// runs play back without the dialog.
void endRun(FilterInstance& instance) noexcept;

}  // namespace engine::descriptors

#endif
