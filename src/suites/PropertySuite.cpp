// The property suite: answers what the host knows of the image being filtered, by key, and
// "property undefined" for everything else. Older plug-ins call it unchecked from their dialogs.
#include "run/CurrentRun.h"
#include "run/RunContext.h"
#include "suites/Suites.h"

namespace suites {
namespace {

constexpr uint32_t code(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
         uint32_t(uint8_t(text[3]));
}

constexpr uint32_t propNumberOfChannels = code("nuch");
constexpr uint32_t propImageMode = code("mode");
constexpr uint32_t propDocumentWidth = code("docW");
constexpr uint32_t propDocumentHeight = code("docH");
constexpr uint32_t propWatchSuspension = code("wtch");
constexpr intptr_t rgbImageMode = 3;

// The watch-cursor suspension count plug-ins raise around their dialogs; the host shows no
// watch cursor, so it only keeps the number.
intptr_t watchSuspension = 0;

// Simple properties only. The document's size is known only while a run is in progress.
OSErr getProperty(uint32_t signature, uint32_t key, int32_t /*index*/, intptr_t* simpleProperty,
                  Handle* /*complexProperty*/) noexcept {
  if (signature != propertySignature) return errPlugInPropertyUndefined;
  const RunContext* run = currentRun();
  intptr_t value = 0;
  if (key == propNumberOfChannels) {
    value = run != nullptr ? run->form.planes() : 3;
  } else if (key == propImageMode) {
    value = rgbImageMode;
  } else if (key == propWatchSuspension) {
    value = watchSuspension;
  } else if ((key == propDocumentWidth || key == propDocumentHeight) && run != nullptr) {
    value = key == propDocumentWidth ? run->image.width : run->image.height;
  } else {
    return errPlugInPropertyUndefined;
  }
  if (simpleProperty == nullptr) return paramErr;
  *simpleProperty = value;
  return noErr;
}

OSErr setProperty(uint32_t signature, uint32_t key, int32_t /*index*/, intptr_t simpleProperty,
                  Handle /*complexProperty*/) noexcept {
  if (signature != propertySignature || key != propWatchSuspension) return errPlugInPropertyUndefined;
  watchSuspension = simpleProperty;
  return noErr;
}

}  // namespace

const PropertyProcs propertyProcs = {
    1,  // propertyProcsVersion
    2,  // numPropertyProcs
    getProperty,
    setProperty,
};

}  // namespace suites
