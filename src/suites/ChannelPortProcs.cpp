// The channel ports: reads and writes of the run's document by port, through the record's
// channelPortProcs and the channel ports suite. Every call finds its port among the live ports of
// the run in progress and has its rectangle, scaling and memory checked (run/ChannelPortGeometry)
// before a byte moves; anything else gets an error code and nothing read or written.
#include "engine/OutputCopy.h"
#include "run/ChannelPortGeometry.h"
#include "run/PixelConversion.h"
#include "run/RunContext.h"
#include "suites/Suites.h"

namespace suites {
namespace {

// The live port of the run in progress that port names; null outside a run or for any other.
ChannelPort* livePort(const void* port) {
  RunContext* run = currentRun;
  if (run == nullptr || run->record == nullptr || run->outputCopy == nullptr) return nullptr;
  return run->document.find(port);
}

ports::ChannelExtent extentOf(const RunContext& run) { return {run.rows, run.columns, run.form.depth}; }

class PortRows final : public ports::ChannelRows {
 public:
  PortRows(const RunContext& run, const ChannelPort& port) : run_(run), port_(port) {}
  bool read(int32_t row, int32_t left, int32_t right, uint8_t* samples) override {
    const pixels::PixelArea area{row, left, row + 1, right, port_.plane, port_.plane};
    const int64_t rowBytes = int64_t{right - left} * run_.form.bytesPerSample();
    switch (port_.kind) {
      case ChannelPort::Kind::source: {
        // The image's transparency is a plane of this form even where the plug-in does not
        // filter it.
        pixels::PluginForm form = run_.form;
        if (port_.plane >= form.colourPlanes) form.alphaPlane = true;
        run_.awaitRows(row + 1);
        pixels::readArea(run_.image, form, area, samples, rowBytes);
        return true;
      }
      case ChannelPort::Kind::selection:
        run_.awaitRows(row + 1);
        pixels::readMaskArea(run_.image, run_.form, area, samples, rowBytes);
        return true;
      case ChannelPort::Kind::destination:
        outputcopy::readDestination(run_, row, left, right, port_.plane, samples);
        return true;
      case ChannelPort::Kind::none: break;
    }
    return false;
  }

 private:
  const RunContext& run_;
  const ChannelPort& port_;
};

class DestinationPlane final : public ports::ChannelWriter {
 public:
  DestinationPlane(RunContext& run, int plane) : run_(run), plane_(plane) {}
  void write(int32_t row, int32_t left, int32_t right, const uint8_t* samples) override {
    outputcopy::writeDestination(run_, row, left, right, plane_, samples);
  }

 private:
  RunContext& run_;
  int plane_;
};

// The rectangle is read in full before wroteRect, which may be the same memory, is written.
OSErr readPixels(ChannelReadPort port, const PSScaling* scaling, const VRect* writeRect,
                 const PixelMemoryDesc* destination, VRect* wroteRect) noexcept {
  ChannelPort* entry = livePort(port);
  if (entry == nullptr) {
    if (wroteRect != nullptr) *wroteRect = VRect{};
    return paramErr;
  }
  ports::ReadPlan plan;
  OSErr result = ports::planRead(extentOf(*currentRun), scaling, writeRect, destination, &plan);
  if (result == noErr) {
    PortRows rows(*currentRun, *entry);
    result = ports::performRead(plan, rows);
  }
  if (wroteRect != nullptr) *wroteRect = plan.wrote;
  return result;
}

OSErr writeBasePixels(ChannelWritePort port, const VRect* writeRect, const PixelMemoryDesc* source) noexcept {
  ChannelPort* entry = livePort(port);
  if (entry == nullptr || entry->kind != ChannelPort::Kind::destination) return paramErr;
  ports::WritePlan plan;
  const OSErr result = ports::planWrite(extentOf(*currentRun), writeRect, source, &plan);
  if (result != noErr) return result;
  DestinationPlane plane(*currentRun, entry->plane);
  return ports::performWrite(plan, plane);
}

// A write port reads back what was written through it: it is its own read port.
OSErr readPortForWritePort(ChannelReadPort* readPort, ChannelWritePort writePort) noexcept {
  if (readPort == nullptr) return paramErr;
  ChannelPort* entry = livePort(writePort);
  if (entry == nullptr || entry->kind != ChannelPort::Kind::destination) {
    *readPort = nullptr;
    return paramErr;
  }
  *readPort = writePort;
  return noErr;
}

// The suite's procedures, in its error codes.
SPErr toSuiteError(OSErr error) {
  if (error == noErr) return kSPNoError;
  return error == memFullErr ? kSPOutOfMemoryError : kSPBadParameterError;
}

VRect boundsOf(const RunContext& run) { return VRect{0, 0, run.rows, run.columns}; }

SPErr countLevels(ChannelReadPort port, int32_t* count) noexcept {
  if (count == nullptr || livePort(port) == nullptr) return kSPBadParameterError;
  *count = 1;
  return kSPNoError;
}

SPErr getDepth(ChannelReadPort port, int32_t* depth) noexcept {
  if (depth == nullptr || livePort(port) == nullptr) return kSPBadParameterError;
  *depth = currentRun->form.depth;
  return kSPNoError;
}

SPErr getDataBounds(ChannelReadPort port, VRect* bounds) noexcept {
  if (bounds == nullptr || livePort(port) == nullptr) return kSPBadParameterError;
  *bounds = boundsOf(*currentRun);
  return kSPNoError;
}

// The image for a destination port, nothing for a port that cannot be written.
SPErr getWriteLimit(ChannelReadPort port, VRect* writeBounds) noexcept {
  const ChannelPort* entry = livePort(port);
  if (writeBounds == nullptr || entry == nullptr) return kSPBadParameterError;
  *writeBounds = entry->kind == ChannelPort::Kind::destination ? boundsOf(*currentRun) : VRect{};
  return kSPNoError;
}

SPErr getTilingGrid(ChannelReadPort port, VPoint* tileOrigin, VPoint* tileSize) noexcept {
  if (tileOrigin == nullptr || tileSize == nullptr || livePort(port) == nullptr) return kSPBadParameterError;
  *tileOrigin = VPoint{0, 0};
  *tileSize = VPoint{currentRun->rows, currentRun->columns};
  return kSPNoError;
}

SPErr getLevelBounds(ChannelReadPort port, int32_t level, VRect* bounds) noexcept {
  if (level != 0) return kSPBadParameterError;
  return getDataBounds(port, bounds);
}

SPErr readPixelsFromLevel(ChannelReadPort port, int32_t level, VRect* bounds,
                          const PixelMemoryDesc* destination) noexcept {
  if (level != 0 || bounds == nullptr) return kSPBadParameterError;
  return toSuiteError(readPixels(port, nullptr, bounds, destination, bounds));
}

SPErr writePixelsToBaseLevel(ChannelWritePort port, VRect* bounds, const PixelMemoryDesc* source) noexcept {
  ChannelPort* entry = livePort(port);
  if (bounds == nullptr || entry == nullptr || entry->kind != ChannelPort::Kind::destination)
    return kSPBadParameterError;
  ports::WritePlan plan;
  const OSErr planned = ports::planWrite(extentOf(*currentRun), bounds, source, &plan);
  if (planned != noErr) return toSuiteError(planned);
  DestinationPlane plane(*currentRun, entry->plane);
  const OSErr written = ports::performWrite(plan, plane);
  *bounds = plan.wrote;
  return toSuiteError(written);
}

SPErr readScaledPixels(ChannelReadPort port, VRect* readRect, const PSScaling* scaling,
                       const PixelMemoryDesc* destination) noexcept {
  if (readRect == nullptr || scaling == nullptr) return kSPBadParameterError;
  return toSuiteError(readPixels(port, scaling, readRect, destination, readRect));
}

SPErr canRead(ChannelReadPort port, Boolean* readable) noexcept {
  if (readable == nullptr || livePort(port) == nullptr) return kSPBadParameterError;
  *readable = 1;
  return kSPNoError;
}

SPErr canWrite(ChannelWritePort port, Boolean* writable) noexcept {
  const ChannelPort* entry = livePort(port);
  if (writable == nullptr || entry == nullptr) return kSPBadParameterError;
  *writable = entry->kind == ChannelPort::Kind::destination ? 1 : 0;
  return kSPNoError;
}

}  // namespace

const ChannelPortProcs channelPortProcs = {1, 3, readPixels, writeBasePixels, readPortForWritePort};

const ChannelPortsSuite1 channelPortsSuite1 = {
    countLevels,
    getDepth,
    getDataBounds,
    getWriteLimit,
    getTilingGrid,
    getLevelBounds,
    readPixelsFromLevel,
    writePixelsToBaseLevel,
    readScaledPixels,
    canRead,
    canWrite,
};

}  // namespace suites
