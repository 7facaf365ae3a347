// The channel ports: reads and writes of the run's document by port, through the record's
// channelPortProcs and the channel ports suite. Every call finds its port among the live ports of
// the run in progress and has its rectangle, scaling and memory checked (run/ChannelPortGeometry)
// before a byte moves; anything else gets an error code and nothing read or written.
#include "run/OutputCopy.h"
#include "run/CurrentRun.h"
#include "run/portable/ChannelPortGeometry.h"
#include "run/portable/PixelConversion.h"
#include "run/RunContext.h"
#include "suites/Suites.h"

namespace suites {
namespace {

// The live port of the run in progress that port names, with its run; port null outside a run
// or for any other.
struct LivePort {
  RunContext* run = nullptr;
  ChannelPort* port = nullptr;
  explicit operator bool() const { return port != nullptr; }
};

LivePort livePort(const void* port) {
  RunContext* run = currentRun();
  if (run == nullptr || run->record == nullptr || run->outputCopy == nullptr) return {};
  ChannelPort* entry = run->document.find(port);
  return entry != nullptr ? LivePort{run, entry} : LivePort{};
}

run::ports::ChannelExtent extentOf(const RunContext& run) {
  return {run.image.height, run.image.width, run.form.depth};
}

class PortRows final : public run::ports::ChannelRows {
 public:
  PortRows(const RunContext& run, const ChannelPort& port) : run_(run), port_(port) {}
  bool read(int32_t row, int32_t left, int32_t right, uint8_t* samples) override {
    const run::pixels::PixelArea area{row, left, row + 1, right, port_.plane, port_.plane};
    const int64_t rowBytes = int64_t{right - left} * run_.form.bytesPerSample();
    switch (port_.kind) {
      case ChannelPort::Kind::source: {
        // The image's transparency is a plane of this form even where the plug-in does not
        // filter it.
        run::pixels::PluginForm form = run_.form;
        if (port_.plane >= form.colourPlanes) form.alphaPlane = true;
        run_.awaitRows(row + 1);
        run::pixels::readArea(run_.image, form, area, samples, rowBytes);
        return true;
      }
      case ChannelPort::Kind::selection:
        run_.awaitRows(row + 1);
        run::pixels::readMaskArea(run_.image, run_.form, area, samples, rowBytes);
        return true;
      case ChannelPort::Kind::destination:
        run::outputcopy::readDestination(run_, row, left, right, port_.plane, samples);
        return true;
      case ChannelPort::Kind::none: break;
    }
    return false;
  }

 private:
  const RunContext& run_;
  const ChannelPort& port_;
};

class DestinationPlane final : public run::ports::ChannelWriter {
 public:
  DestinationPlane(RunContext& run, int plane) : run_(run), plane_(plane) {}
  void write(int32_t row, int32_t left, int32_t right, const uint8_t* samples) override {
    run::outputcopy::writeDestination(run_, row, left, right, plane_, samples);
  }

 private:
  RunContext& run_;
  int plane_;
};

// The rectangle is read in full before wroteRect, which may be the same memory, is written.
OSErr readPixels(ChannelReadPort port, const PSScaling* scaling, const VRect* writeRect,
                 const PixelMemoryDesc* destination, VRect* wroteRect) noexcept {
  const LivePort live = livePort(port);
  if (!live) {
    if (wroteRect != nullptr) *wroteRect = VRect{};
    return paramErr;
  }
  run::ports::ReadPlan plan;
  OSErr result = run::ports::planRead(extentOf(*live.run), scaling, writeRect, destination, &plan);
  if (result == noErr) {
    PortRows rows(*live.run, *live.port);
    result = run::ports::performRead(plan, rows);
  }
  if (wroteRect != nullptr) *wroteRect = plan.wrote;
  return result;
}

// A write through a destination port; bounds, when given, comes back as the part written.
OSErr writeThrough(ChannelWritePort port, const VRect* writeRect, const PixelMemoryDesc* source,
                   VRect* bounds) noexcept {
  const LivePort live = livePort(port);
  if (!live || live.port->kind != ChannelPort::Kind::destination) return paramErr;
  run::ports::WritePlan plan;
  OSErr result = run::ports::planWrite(extentOf(*live.run), writeRect, source, &plan);
  if (result == noErr) {
    DestinationPlane plane(*live.run, live.port->plane);
    result = run::ports::performWrite(plan, plane);
  }
  if (bounds != nullptr && result == noErr) *bounds = plan.wrote;
  return result;
}

OSErr writeBasePixels(ChannelWritePort port, const VRect* writeRect, const PixelMemoryDesc* source) noexcept {
  return writeThrough(port, writeRect, source, nullptr);
}

// A write port reads back what was written through it: it is its own read port.
OSErr readPortForWritePort(ChannelReadPort* readPort, ChannelWritePort writePort) noexcept {
  if (readPort == nullptr) return paramErr;
  const LivePort live = livePort(writePort);
  if (!live || live.port->kind != ChannelPort::Kind::destination) {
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

VRect boundsOf(const RunContext& run) { return VRect{0, 0, run.image.height, run.image.width}; }

SPErr countLevels(ChannelReadPort port, int32_t* count) noexcept {
  if (count == nullptr || !livePort(port)) return kSPBadParameterError;
  *count = 1;
  return kSPNoError;
}

SPErr getDepth(ChannelReadPort port, int32_t* depth) noexcept {
  const LivePort live = livePort(port);
  if (depth == nullptr || !live) return kSPBadParameterError;
  *depth = live.run->form.depth;
  return kSPNoError;
}

SPErr getDataBounds(ChannelReadPort port, VRect* bounds) noexcept {
  const LivePort live = livePort(port);
  if (bounds == nullptr || !live) return kSPBadParameterError;
  *bounds = boundsOf(*live.run);
  return kSPNoError;
}

// The image for a destination port, nothing for a port that cannot be written.
SPErr getWriteLimit(ChannelReadPort port, VRect* writeBounds) noexcept {
  const LivePort live = livePort(port);
  if (writeBounds == nullptr || !live) return kSPBadParameterError;
  *writeBounds = live.port->kind == ChannelPort::Kind::destination ? boundsOf(*live.run) : VRect{};
  return kSPNoError;
}

SPErr getTilingGrid(ChannelReadPort port, VPoint* tileOrigin, VPoint* tileSize) noexcept {
  const LivePort live = livePort(port);
  if (tileOrigin == nullptr || tileSize == nullptr || !live) return kSPBadParameterError;
  *tileOrigin = VPoint{0, 0};
  *tileSize = VPoint{live.run->image.height, live.run->image.width};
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
  if (bounds == nullptr) return kSPBadParameterError;
  return toSuiteError(writeThrough(port, bounds, source, bounds));
}

SPErr readScaledPixels(ChannelReadPort port, VRect* readRect, const PSScaling* scaling,
                       const PixelMemoryDesc* destination) noexcept {
  if (readRect == nullptr || scaling == nullptr) return kSPBadParameterError;
  return toSuiteError(readPixels(port, scaling, readRect, destination, readRect));
}

SPErr canRead(ChannelReadPort port, Boolean* readable) noexcept {
  if (readable == nullptr || !livePort(port)) return kSPBadParameterError;
  *readable = 1;
  return kSPNoError;
}

SPErr canWrite(ChannelWritePort port, Boolean* writable) noexcept {
  const LivePort live = livePort(port);
  if (writable == nullptr || !live) return kSPBadParameterError;
  *writable = live.port->kind == ChannelPort::Kind::destination ? 1 : 0;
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
