// The readable document of a run: what documentInfo describes and which ports it offers.
#ifndef FILTERHOST_ENGINE_DOCUMENTSETUP_H
#define FILTERHOST_ENGINE_DOCUMENTSETUP_H

#include "run/RunContext.h"

// Describes the run's image in the plug-in's form in context.document: the colour channels as the
// target's (and the merged) composite, the image's transparency where it has any, the selection
// where the application gave one; each with a read port on the image as the run found it, and
// the colour and filtered transparency channels with a write port on the destination.
void setUpDocument(RunContext& context);

// Ends the document with its run: every port it offered is refused from then on.
void endDocument(RunContext& context);

#endif
