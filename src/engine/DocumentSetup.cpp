// The document description lives in the run's context, so it and its ports last exactly as long
// as the run; a plug-in that keeps a port past finish gets an error code for it.
#include "engine/DocumentSetup.h"

#include <atomic>

#include "run/portable/ImageLayout.h"

namespace {

constexpr Fixed screenResolution = 72 * fixedOne;

ChannelReadPort portAddress(const DocumentPorts& document, int index) { return document.token(index); }

// Runs are numbered across the process, so that a port kept from an earlier run never names one
// of a later run's (until the count wraps, after 2^27 runs).
uint32_t nextGeneration() {
  static std::atomic<uint32_t> count{0};
  uint32_t generation = (count.fetch_add(1, std::memory_order_relaxed) + 1) & 0x07FFFFFFu;
  return generation == 0 ? 1 : generation;
}

void describe(ReadChannelDesc& channel, ChannelReadPort read, ChannelWritePort write, const VRect& bounds, int depth,
              int16_t type, const char* name) {
  channel = ReadChannelDesc{};
  channel.minVersion = 0;
  channel.maxVersion = 1;
  channel.port = read;
  channel.writePort = write;
  channel.bounds = bounds;
  channel.depth = depth;
  channel.tileSize = VPoint{bounds.bottom, bounds.right};  // one tile: the whole channel
  channel.tileOrigin = VPoint{0, 0};
  channel.target = 1;
  channel.shown = 1;
  channel.channelType = type;
  channel.name = name;
}

}  // namespace

void setUpDocument(RunContext& context) {
  DocumentPorts& document = context.document;
  document = DocumentPorts{};
  document.generation = nextGeneration();
  const run::pixels::PluginForm& form = context.form;
  const VRect bounds{0, 0, context.image.height, context.image.width};
  ReadImageDocumentDesc& info = document.document;
  info.minVersion = 0;
  info.maxVersion = 1;
  info.imageMode = form.imageMode;
  info.depth = form.depth;
  info.bounds = bounds;
  info.hResolution = info.vResolution = screenResolution;

  static const char* const colourNames[] = {"Red", "Green", "Blue"};
  static const int16_t colourTypes[] = {ctRed, ctGreen, ctBlue};
  const bool grey = form.colourPlanes == 1;
  for (int plane = 0; plane < form.colourPlanes; ++plane) {
    document.ports[plane] = {ChannelPort::Kind::source, plane};
    document.ports[DocumentPorts::destinationBase + plane] = {ChannelPort::Kind::destination, plane};
    describe(document.composite[plane], portAddress(document, plane),
             portAddress(document, DocumentPorts::destinationBase + plane), bounds, form.depth,
             grey ? int16_t{ctBlack} : colourTypes[plane], grey ? "Gray" : colourNames[plane]);
    if (plane > 0) document.composite[plane - 1].next = &document.composite[plane];
  }
  info.targetCompositeChannels = info.mergedCompositeChannels = &document.composite[0];

  if (run::pixels::hasAlpha(context.image.layout)) {
    // Readable always; writable only where the plug-in filters it, as a plane of its form.
    const int plane = form.colourPlanes;
    document.ports[plane] = {ChannelPort::Kind::source, plane};
    ChannelWritePort write = nullptr;
    if (form.alphaPlane) {
      document.ports[DocumentPorts::destinationBase + plane] = {ChannelPort::Kind::destination, plane};
      write = portAddress(document, DocumentPorts::destinationBase + plane);
    }
    describe(document.transparency, portAddress(document, plane), write, bounds, form.depth, ctTransparency,
             "Transparency");
    info.targetTransparency = info.mergedTransparency = &document.transparency;
  }
  if (context.image.mask != nullptr) {
    document.ports[DocumentPorts::selectionPort] = {ChannelPort::Kind::selection, 0};
    describe(document.selection, portAddress(document, DocumentPorts::selectionPort), nullptr, bounds, form.depth,
             ctSelectionMask, "Selection");
    info.selection = &document.selection;
  }
}

void endDocument(RunContext& context) { context.document = DocumentPorts{}; }
