// What every sample filter shares: the entry-point declaration, the result codes they report,
// and small helpers for the record's callbacks (progress, cancel, the image rectangle).
#ifndef FILTERHOST_PLUGINS_PLUGINBASICS_H
#define FILTERHOST_PLUGINS_PLUGINBASICS_H

#include <cstdint>

#include "interface/FilterRecord.h"

// The host finds the entry point under the name that the property list's wx86 (and 8664) text
// gives, so it must be exported undecorated: extern "C" and dllexport.
#define SAMPLE_PLUGIN_ENTRY(name) \
  extern "C" __declspec(dllexport) void name(int16_t selector, FilterRecord* record, intptr_t* data, int16_t* result)

namespace sample {

// Result codes (interface/PluginTypes.h): userCanceledErr when the user cancelled (any non-zero
// result ends the run and the host leaves the image alone; after one from continue it still
// calls finish); filterBadModeErr when the plug-in cannot work in the mode it was given.

// Every plug-in should check that the host gives what it was written for: 8-bit RGB in three
// planes, and the callbacks it is going to use.
inline bool recordUsable(const FilterRecord* record) {
  return record != nullptr && record->imageMode == plugInModeRGBColor && record->planes >= 3 &&
         record->advanceState != nullptr;
}

// True when the user asked to stop. Hosts may leave abortProc null.
inline bool cancelRequested(const FilterRecord* record) {
  return record->abortProc != nullptr && record->abortProc() != 0;
}

inline void reportProgress(const FilterRecord* record, int32_t done, int32_t total) {
  if (record->progressProc != nullptr) record->progressProc(done, total);
}

// During a restore of saved settings the host asks for a parameter block with an empty image:
// that is no time for a dialog.
inline bool imageIsEmpty(const FilterRecord* record) {
  return record->filterRect.bottom <= record->filterRect.top || record->filterRect.right <= record->filterRect.left;
}

}  // namespace sample

#endif
