// The record's advanceState and the continue loop's end test: tiles move between the run's
// private image copies and the two tile buffers the plug-in sees through inData and outData.
#include "engine/TileExchange.h"

#include <span>

#include "engine/InstanceTable.h"
#include "engine/RunContext.h"
#include "engine/TileGeometry.h"

namespace {

// The output tile last handed out, as it was clipped then: what the plug-in is expected to
// have filled outData with by the next call. Process-wide, like currentRun; it is read only
// while the run's outBuffer exists, which a new run's context never starts with.
tiles::TileArea pendingOutput;

tiles::TileRequest inputRequest(const FilterRecord& record) {
  return {record.inRect.top,    record.inRect.left, record.inRect.bottom,
          record.inRect.right,  record.inLoPlane,   record.inHiPlane};
}

tiles::TileRequest outputRequest(const FilterRecord& record) {
  return {record.outRect.top,   record.outRect.left, record.outRect.bottom,
          record.outRect.right, record.outLoPlane,   record.outHiPlane};
}

// The geometry the run was set up with. The plug-in may rewrite the record's planes and
// imageSize, but the copies keep the size they were made with, so requests are measured
// against that. Without both copies there is nothing to serve.
tiles::ImageGeometry runGeometry(const RunContext& run) {
  if (run.inputCopy == nullptr || run.outputCopy == nullptr) return {};
  return {run.rows, run.columns, run.planes};
}

// The size of each copy as it was made; a geometry that does not fit in it serves nothing.
size_t copyBytes(const RunContext& run) {
  return run.byteCount > 0 ? static_cast<size_t>(run.byteCount) : 0;
}

}  // namespace

// Requests are clipped to the image and to planes 0..planes-1; the tile holds the clipped area
// without gaps and the row length fields describe it, so a plug-in that asked past an edge
// finds the narrower row in inRowBytes / outRowBytes. An empty result (also bottom <= top,
// right <= left, hi < lo) copies nothing and has row length 0.
//
// Results: 0 when the tiles were served; -50 with nothing read or written when no run is
// current (a restore, or a call from outside any selector), since there is no record to serve;
// -108 when a tile buffer could not be made, in which case that side's data address is null,
// its row length 0, and the buffer and its capacity stay as they were.
OSErr advanceState() noexcept {
  RunContext* run = currentRun;
  if (run == nullptr) return paramErr;
  FilterInstance* instance = instances::instanceAt(run->instanceId);
  if (instance == nullptr) return paramErr;
  FilterRecord& record = instance->record;
  const tiles::ImageGeometry geometry = runGeometry(*run);
  OSErr result = noErr;

  // Input: served afresh on every call, also when the rectangle has not changed.
  const tiles::TileArea input = tiles::clipRequest(inputRequest(record), geometry);
  if (tiles::growTileBuffer(run->inBuffer, run->inCapacity, tiles::bufferNeed(input, geometry))) {
    tiles::copyInTile({run->inputCopy, copyBytes(*run)}, geometry, input,
                      {run->inBuffer, static_cast<size_t>(run->inCapacity)});
    record.inData = run->inBuffer;
    record.inRowBytes = input.rowBytes();
  } else {
    record.inData = nullptr;
    record.inRowBytes = 0;
    result = memFullErr;
  }

  // The tile the plug-in filled since the last call is stored before the output buffer may be
  // replaced, which would discard it.
  if (run->outBuffer != nullptr) {
    tiles::writeBackTile({run->outputCopy, copyBytes(*run)}, geometry, pendingOutput,
                         {run->outBuffer, static_cast<size_t>(run->outCapacity)});
  }

  // Output: the buffer is handed out as it is; the plug-in writes every byte it wants stored.
  const tiles::TileArea output = tiles::clipRequest(outputRequest(record), geometry);
  if (tiles::growTileBuffer(run->outBuffer, run->outCapacity,
                            tiles::bufferNeed(output, geometry))) {
    pendingOutput = output;
    record.outData = run->outBuffer;
    record.outRowBytes = output.rowBytes();
  } else {
    // Nothing is pending, so what the old buffer holds is never stored at the new rectangle.
    pendingOutput = {};
    record.outData = nullptr;
    record.outRowBytes = 0;
    result = memFullErr;
  }
  return result;
}

// Only exact zeros end the loop: an empty rectangle such as (5, 5, 5, 5) does not. With no run
// current there is nothing left to serve, so the loop ends.
bool tilesFinished() {
  if (currentRun == nullptr) return true;
  const FilterInstance* instance = instances::instanceAt(currentRun->instanceId);
  if (instance == nullptr) return true;
  const Rect& in = instance->record.inRect;
  const Rect& out = instance->record.outRect;
  return in.top == 0 && in.left == 0 && in.bottom == 0 && in.right == 0 && out.top == 0 &&
         out.left == 0 && out.bottom == 0 && out.right == 0;
}
