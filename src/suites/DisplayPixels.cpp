// The pixel-display callback: paints a plug-in's packed pixels, typically a preview, into a
// device context from its origin, one SetPixel per pixel.
#include <windows.h>

#include <cstdint>

#include "run/CurrentRun.h"
#include "run/RunContext.h"
#include "suites/Suites.h"

namespace suites {
namespace {

constexpr int16_t hostPlanes = 3;

// Bytes per pixel of the plug-in's data: the running record's planes, which this host sets to 3.
// Outside a run (a preview painted during a restore) there is no record to ask, and a planes
// value a plug-in changed to something no 8-bit layout has (0, negative, above 4) counts as 3.
int pixelStep() {
  const RunContext* run = currentRun();
  if (run == nullptr || run->record == nullptr) return hostPlanes;
  const int16_t planes = run->record->planes;
  return (planes >= 1 && planes <= 4) ? planes : hostPlanes;
}

// A device context of this process: one of a window or of memory. Anything else (null, another
// process's, a handle of another kind, freed) is refused before any drawing call sees it.
bool isDeviceContext(void* handle) {
  if (handle == nullptr) return false;
  const DWORD kind = GetObjectType(static_cast<HGDIOBJ>(handle));
  return kind == OBJ_DC || kind == OBJ_MEMDC;
}

}  // namespace

// Reads bottom x right pixels as one packed run from baseAddr, step bytes each, and paints pixel
// (row i, column j) at x = j, y = i. With three or more planes a pixel is red, green, blue from
// its first three bytes; with one or two it is grey from its first byte, so that no pixel reads
// past its own step. top, left, dstRow, dstCol and the map's geometry take no part.
OSErr displayPixels(const PSPixelMap* source, const VRect* srcRect, int32_t /*dstRow*/, int32_t /*dstCol*/,
                    void* platformContext) noexcept {
  // Refused without a word: a message box here would wait for an answer nobody can give (in a
  // worker, or behind the plug-in's own modal dialog).
  if (!isDeviceContext(platformContext)) return paramErr;
  if (source == nullptr || source->baseAddr == nullptr || srcRect == nullptr) return paramErr;
  HDC dc = static_cast<HDC>(platformContext);
  const int step = pixelStep();
  const auto* read = static_cast<const uint8_t*>(source->baseAddr);
  for (int32_t i = 0; i < srcRect->bottom; ++i) {
    for (int32_t j = 0; j < srcRect->right; ++j) {
      const COLORREF color = step >= 3 ? RGB(read[0], read[1], read[2]) : RGB(read[0], read[0], read[0]);
      SetPixel(dc, j, i, color);
      read += step;
    }
  }
  return noErr;
}

}  // namespace suites
