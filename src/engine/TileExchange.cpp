// The record's advanceState and the continue loop's end test: inData is the application's image
// (its own rows where they are the plug-in's form, else a converted tile), outData the run's
// output copy (its own rows, else for a plane range a tile stored back into it). Requests come
// from the int16 rectangles or, when the plug-in asked for them, from the 32-bit ones of the
// big-document block.
#include "engine/TileExchange.h"

#include <span>

#include "run/OutputCopy.h"
#include "run/portable/ChannelPortGeometry.h"
#include "run/portable/PixelConversion.h"
#include "run/CurrentRun.h"
#include "run/RunContext.h"
#include "run/portable/RunMonitor.h"
#include "run/portable/TileGeometry.h"

namespace {

// The rectangles of the coordinate set the plug-in uses, where requests are read and the
// clipped areas written back.
struct RequestRects {
  Rect* in16 = nullptr;
  Rect* out16 = nullptr;
  VRect* in32 = nullptr;
  VRect* out32 = nullptr;
};

RequestRects requestRects(FilterRecord& record, RunContext& run) {
  if (run.usesLongCoordinates()) return {nullptr, nullptr, &run.bigDocument.inRect32, &run.bigDocument.outRect32};
  return {&record.inRect, &record.outRect, nullptr, nullptr};
}

run::tiles::TileRequest inputRequest(const FilterRecord& record, const RequestRects& rects) {
  return rects.in32 ? run::tiles::requestFrom(*rects.in32, record.inLoPlane, record.inHiPlane)
                    : run::tiles::requestFrom(*rects.in16, record.inLoPlane, record.inHiPlane);
}

run::tiles::TileRequest outputRequest(const FilterRecord& record, const RequestRects& rects) {
  return rects.out32 ? run::tiles::requestFrom(*rects.out32, record.outLoPlane, record.outHiPlane)
                     : run::tiles::requestFrom(*rects.out16, record.outLoPlane, record.outHiPlane);
}

// A served area goes back into the rectangle it was asked in, so that a request that reached
// past an edge finds the part it got. An empty result leaves the request as it was: only the
// plug-in's own zeros end the continue loop.
void writeBack(const run::tiles::TileArea& area, Rect* rect16, VRect* rect32) {
  if (area.empty()) return;
  if (rect32 != nullptr) *rect32 = run::tiles::longRect(area);
  if (rect16 != nullptr) *rect16 = run::tiles::shortRect(area);
}

// The geometry the run was set up with. The plug-in may rewrite the record's planes and
// imageSize, but the image and the copy keep the size they have, so requests are measured
// against that. Without both there is nothing to serve.
run::tiles::ImageGeometry runGeometry(const RunContext& run) { return run.destinationGeometry(); }

size_t outputBytes(const RunContext& run) { return run.byteCount > 0 ? static_cast<size_t>(run.byteCount) : 0; }

// The image's pixels, planes lo..hi of the plug-in's form, for a sampled tile; or the mask.
class SourceRows final : public run::ports::PixelRows {
 public:
  SourceRows(const RunContext& run, int loPlane, int hiPlane, bool mask)
      : run_(run), loPlane_(loPlane), hiPlane_(hiPlane), mask_(mask) {}
  bool read(int32_t row, int32_t left, int32_t right, uint8_t* pixels) override {
    const run::pixels::PixelArea area{row, left, row + 1, right, loPlane_, hiPlane_};
    const int64_t length = int64_t{right - left} * (hiPlane_ - loPlane_ + 1) * run_.form.bytesPerSample();
    run_.awaitRows(row + 1);
    if (mask_) {
      run::pixels::readMaskArea(run_.image, run_.form, area, pixels, length);
    } else {
      run::pixels::readArea(run_.image, run_.form, area, pixels, length);
    }
    return true;
  }

 private:
  const RunContext& run_;
  int loPlane_, hiPlane_;
  bool mask_;
};

// A tile at a sampling rate other than 1 into buffer: the request is in sampled coordinates,
// and sample s reads the image at floor(s x rate). Empty for a rate below the smallest taken
// (-50) or a request that reaches no pixel; -108 when the buffer could not be had.
OSErr serveSampled(RunContext& run, const run::tiles::TileRequest& request, const run::tiles::ImageGeometry& geometry,
                   Fixed rate, bool mask, uint8_t*& buffer, int& capacity, run::tiles::TileArea* served,
                   int32_t* rowBytes) {
  *served = {};
  *rowBytes = 0;
  if (!run::ports::validRate(rate)) return paramErr;
  const run::tiles::TileArea area = run::ports::clipSampledRequest(request, geometry, rate);
  if (area.empty()) return noErr;
  if (!run::tiles::growTileBuffer(buffer, capacity, run::tiles::bufferNeed(area, geometry))) return memFullErr;
  const int32_t length = run::tiles::tileRowBytes(area, geometry);
  SourceRows rows(run, area.loPlane, area.hiPlane, mask);
  if (!run::ports::readSampledArea(area, rate, area.planeCount() * geometry.sampleBytes, rows, buffer, length))
    return memFullErr;
  *served = area;
  *rowBytes = length;
  return noErr;
}

// The selection under the mask rectangle (of the coordinate set in use), one sample a pixel at
// the plug-in's depth, when the application gave a mask; an empty rectangle gets no mask data.
// Without a mask the fields are not the host's to write.
OSErr serveMask(RunContext& run, FilterRecord& record, const run::tiles::ImageGeometry& geometry) {
  if (run.image.mask == nullptr) return noErr;
  record.maskData = nullptr;
  record.maskRowBytes = 0;
  const run::tiles::ImageGeometry onePlane{geometry.rows, geometry.columns, 1, geometry.sampleBytes};
  const run::tiles::TileRequest request = run.usesLongCoordinates()
                                              ? run::tiles::requestFrom(run.bigDocument.maskRect32, 0, 0)
                                              : run::tiles::requestFrom(record.maskRect, 0, 0);
  if (record.maskRate != fixedOne) {
    run::tiles::TileArea area;
    int32_t rowBytes = 0;
    const OSErr served =
        serveSampled(run, request, onePlane, record.maskRate, true, run.maskBuffer, run.maskCapacity, &area, &rowBytes);
    if (served == noErr && !area.empty()) {
      record.maskData = run.maskBuffer;
      record.maskRowBytes = rowBytes;
    }
    return served;
  }
  const run::tiles::TileArea area = run::tiles::clipRequest(request, onePlane);
  if (area.empty()) return noErr;
  if (!run::tiles::growTileBuffer(run.maskBuffer, run.maskCapacity, run::tiles::bufferNeed(area, onePlane)))
    return memFullErr;
  const int32_t rowBytes = run::tiles::tileRowBytes(area, onePlane);
  run.awaitRows(area.bottom);
  run::pixels::readMaskArea(run.image, run.form, area, run.maskBuffer, rowBytes);
  record.maskData = run.maskBuffer;
  record.maskRowBytes = rowBytes;
  return noErr;
}

// A tile of every plane of a non-empty area: one that can be the image's own rows.
bool coversEveryPlane(const run::tiles::TileArea& area, const run::tiles::ImageGeometry& geometry) {
  return !area.empty() && area.loPlane == 0 && area.hiPlane == geometry.planes - 1;
}

// Stores the pending tile of a plane range into the output copy; a tile of every plane is there
// already.
void storeOutputTile(RunContext& run, const run::tiles::ImageGeometry& geometry) {
  if (!run.pendingInBuffer || run.outBuffer == nullptr) return;
  run.pendingInBuffer = false;
  run::tiles::writeBackTile({run.outputCopy, outputBytes(run)}, geometry, run.pendingOutput,
                            {run.outBuffer, static_cast<size_t>(run.outCapacity)});
}

bool isZero(const Rect& r) { return r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0; }
bool isZero(const VRect& r) { return r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0; }

}  // namespace

// Requests are clipped to the image and to planes 0..planes-1, and the row length fields
// describe the tile: the stride of the rows it lies in when it is an image's own rows, else the
// clipped area's row without gaps; a plug-in that asked past an edge finds the served rectangle
// in place of its request. An empty result (also bottom <= top, right <= left, hi < lo) copies
// nothing and has row length 0. With inputRate (maskRate) other than 1.0 the input (mask)
// request is in sampled coordinates and its tile holds the image's samples at floor(s x rate),
// always in a buffer; a rate below 1/16 gets -50 and no data.
//
// Results: 0 when the tiles were served; -50 with nothing read or written when no run is
// current (a restore, or a call from outside any selector), since there is no record to serve,
// and when a side of the image is beyond the int16 fields while the plug-in has not asked for
// the 32-bit set (its int16 requests cannot name the image); -108 when a tile buffer could not
// be made, in which case that side's data address is null, its row length 0, and the buffer and
// its capacity stay as they were; -128 (userCanceledErr) once the application has asked the run
// to stop: nothing is served or stored any more, and the buffers stay where they were, so that a
// plug-in that writes on regardless writes into memory the run still owns.
OSErr advanceState() noexcept {
  RunContext* run = currentRun();
  if (run == nullptr) return paramErr;
  if (run->record == nullptr) return paramErr;
  if (run->monitor != nullptr && run->monitor->stopRequested()) return userCanceledErr;
  FilterRecord& record = *run->record;
  run::tiles::TileArea& pendingOutput = run->pendingOutput;
  if (run->needsLongCoordinates() && !run->usesLongCoordinates()) {
    record.inData = record.outData = nullptr;
    record.inRowBytes = record.outRowBytes = 0;
    pendingOutput = {};
    run->pendingInBuffer = false;
    run->shortRequestRefused = true;
    return paramErr;
  }
  const run::tiles::ImageGeometry geometry = runGeometry(*run);
  const RequestRects rects = requestRects(record, *run);
  OSErr result = noErr;

  // Input: served afresh on every call, also when the rectangle has not changed. Where the
  // application's rows are the plug-in's form, the tile is those rows; otherwise it is read from
  // them into the input buffer, converted to the plug-in's form on the way.
  const run::tiles::TileArea input = record.inputRate == fixedOne
                                         ? run::tiles::clipRequest(inputRequest(record, rects), geometry)
                                         : run::tiles::TileArea{};
  if (record.inputRate != fixedOne) {
    // A sampled tile, for a preview: never the image's rows, and no source for the output copy.
    run::tiles::TileArea sampled;
    int32_t rowBytes = 0;
    const OSErr served = serveSampled(*run, inputRequest(record, rects), geometry, record.inputRate, false,
                                      run->inBuffer, run->inCapacity, &sampled, &rowBytes);
    record.inData = sampled.empty() ? nullptr : run->inBuffer;
    record.inRowBytes = rowBytes;
    writeBack(sampled, rects.in16, rects.in32);
    if (served != noErr) result = served;
  } else if (run->inputInPlace && coversEveryPlane(input, geometry)) {
    run->awaitRows(input.bottom);
    record.inData = run->image.rowAddress(input.top) + int64_t{input.left} * run->image.bytesPerPixel();
    record.inRowBytes = static_cast<int32_t>(run->image.rowBytes);
    writeBack(input, rects.in16, rects.in32);
  } else if (run::tiles::growTileBuffer(run->inBuffer, run->inCapacity, run::tiles::bufferNeed(input, geometry))) {
    const int32_t rowBytes = run::tiles::tileRowBytes(input, geometry);
    run->awaitRows(input.bottom);
    run::pixels::readArea(run->image, run->form, input, run->inBuffer, rowBytes);
    record.inData = run->inBuffer;
    record.inRowBytes = rowBytes;
    writeBack(input, rects.in16, rects.in32);
    if (coversEveryPlane(input, geometry)) run->convertedInput = input;
  } else {
    record.inData = nullptr;
    record.inRowBytes = 0;
    result = memFullErr;
  }

  // A tile of a plane range the plug-in filled since the last call is stored before the output
  // buffer may be replaced, which would discard it.
  storeOutputTile(*run, geometry);

  // Output: the tile holds the destination's current pixels. Of every plane it is the output
  // copy's own rows; a plane range is copied out of it into the output buffer and stored back.
  const run::tiles::TileArea output = run::tiles::clipRequest(outputRequest(record, rects), geometry);
  run::outputcopy::cover(*run, output);
  run->convertedInput = {};
  if (coversEveryPlane(output, geometry)) {
    pendingOutput = output;
    record.outData = run->outputCopy + output.top * geometry.rowLength() +
                     int64_t{output.left} * geometry.planes * geometry.sampleBytes;
    record.outRowBytes = static_cast<int32_t>(geometry.rowLength());
    writeBack(output, rects.out16, rects.out32);
  } else if (run::tiles::growTileBuffer(run->outBuffer, run->outCapacity, run::tiles::bufferNeed(output, geometry))) {
    run::tiles::copyInTile({run->outputCopy, outputBytes(*run)}, geometry, output,
                           {run->outBuffer, static_cast<size_t>(run->outCapacity)});
    pendingOutput = output;
    run->pendingInBuffer = true;
    record.outData = run->outBuffer;
    record.outRowBytes = run::tiles::tileRowBytes(output, geometry);
    writeBack(output, rects.out16, rects.out32);
  } else {
    // Nothing is pending, so what the old buffer holds is never stored at the new rectangle.
    pendingOutput = {};
    record.outData = nullptr;
    record.outRowBytes = 0;
    result = memFullErr;
  }
  const OSErr mask = serveMask(*run, record, geometry);
  if (mask != noErr) result = mask;
  return result;
}

void storePendingOutput() noexcept {
  RunContext* run = currentRun();
  if (run == nullptr || run->outputCopy == nullptr) return;
  if (run->needsLongCoordinates() && !run->usesLongCoordinates()) {
    // It dropped the flag in its last call: what it asked for then cannot be named, so tiles
    // went missing, as advanceState would have found.
    run->pendingInBuffer = false;
    run->shortRequestRefused = true;
    return;
  }
  storeOutputTile(*run, runGeometry(*run));
}

// Only exact zeros end the loop, in the set the plug-in uses: an empty rectangle such as
// (5, 5, 5, 5) does not. With no run current there is nothing left to serve, so the loop ends.
bool tilesFinished() {
  RunContext* run = currentRun();
  if (run == nullptr || run->record == nullptr) return true;
  const RequestRects rects = requestRects(*run->record, *run);
  if (rects.in32 != nullptr) return isZero(*rects.in32) && isZero(*rects.out32);
  return isZero(*rects.in16) && isZero(*rects.out16);
}
