// Drives a plug-in's entry point through the selector sequence of a run, and attaches restored
// settings for the next run to replay.
// Every selector call is guarded, so that a plug-in's fault never leaves a run half cleaned up.
#ifndef FILTERHOST_ENGINE_SELECTORDRIVER_H
#define FILTERHOST_ENGINE_SELECTORDRIVER_H

#include <cstddef>
#include <vector>

struct FilterInstance;

#include "run/PluginCall.h"
#include "engine/RecordSetup.h"
#include "run/RunContext.h"
#include "run/portable/RunOutcome.h"
#include "suites/ParameterBlock.h"

// Applies instance (null: noInstance) to the caller's image, every selector on the plug-in
// stack inside the guard, and says how the run ended. Only a completed run writes the pixels;
// every other outcome leaves them untouched: an error from any selector (also from continue,
// once finish has been sent), a mode the host cannot serve, or a fault, after which the output
// copy, the tile buffers and the current run are released and the instance is quarantined. Input
// tiles are read from the image; the one output copy, which starts as the image (OutputCopy.h),
// replaces the pixels output tiles reached only when the run completed, and is kept for the next
// run of the same size (HeldOutput.h). A plug-in that has not set the big-document flag by the
// end of start while a side is above 32767 ends the run as imageTooLarge.
//
// The image is taken as the application holds it: the plug-in gets it in the form its modes
// allow (choosePluginForm: the application's own form where it takes it, grey widened to RGB,
// 16 bits narrowed to 8 or 8 widened to 16), input tiles converted from the application's rows
// as they are served, and the completed result is written back in the application's layout,
// blended by the mask (PixelConversion.h). Refused as refusedImage when checkView refuses the
// description, as modeNotTaken when no form fits.
RunOutcome runFilter(RunContext& context, FilterInstance* instance, const run::pixels::ImageView& image);

// The image checks of a run, for callers that refuse before loading anything.
bool acceptableImage(int rows, int columns, int byteCount, const unsigned char* pixels);

// Gives a freshly loaded instance the settings of a saved state without calling the plug-in: a
// block of the host's handle suite holding the saved bytes (none for 0 bytes, and none when the
// descriptor holds values: the bytes are then only kept for a save), the descriptor when the
// state has one, and the mark that makes its runs replay them instead of asking for parameters.
// False (nothing changed) for a null instance, an instance without entry point or
// quarantined, or no memory for the block; may throw std::bad_alloc before any change.
// The block is of the kind saved: a handle of the host's suite, or the global-memory block the
// plug-in made for itself before.
bool attachSavedSettings(FilterInstance* instance, const unsigned char* bytes, int length, const std::byte* descriptor,
                         size_t descriptorLength, bool hasDescriptor,
                         suites::parameterblock::Kind kind = suites::parameterblock::Kind::hostHandle);

// attachSavedSettings as a worker process restores its instance: the block, and the descriptor
// when descriptor is not null. completed, or failed with nothing attached.
RunOutcome restoreParameters(FilterInstance* instance, const unsigned char* bytes, int length,
                             const std::vector<std::byte>* descriptor, suites::parameterblock::Kind kind);

#endif
