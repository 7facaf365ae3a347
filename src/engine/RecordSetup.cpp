// The host's fields of the filter record: image geometry, colours, memory figure, identity,
// and the addresses of the constant callback procedures and tables.
#include "engine/RecordSetup.h"

#include <cstdint>
#include <cstring>

#include "engine/DocumentSetup.h"
#include "engine/InstanceTable.h"
#include "run/portable/PixelConversion.h"
#include "engine/TileExchange.h"
#include "run/portable/TileGeometry.h"
#include "suites/Suites.h"

namespace {

// The centre pixel of the run's image: the one its caller gave (a worker's library, which has it
// before the rows reach the worker), else read, once the rows up to it are there.
CentreColour centrePixel(const RunContext& context, int rows, int columns) {
  if (context.givenCentre >= 0) {
    const auto given = static_cast<uint32_t>(context.givenCentre);
    return {true, static_cast<uint8_t>(given >> 16), static_cast<uint8_t>(given >> 8), static_cast<uint8_t>(given)};
  }
  if (context.outputCopy == nullptr || rows != context.image.height || columns != context.image.width) return {};
  context.awaitRows(rows / 2 + 1);
  return centreColour(context.image, context.form);
}

}  // namespace

CentreColour centreColour(const run::pixels::ImageView& image, const run::pixels::PluginForm& form) {
  CentreColour colour;
  const int rows = image.height, columns = image.width;
  if (image.pixels == nullptr || rows <= 0 || columns <= 0) return colour;
  uint8_t pixel[8] = {};  // at most four planes of two bytes
  run::pixels::readArea(image, form, {rows / 2, columns / 2, rows / 2 + 1, columns / 2 + 1, 0, form.planes() - 1},
                        pixel, sizeof pixel);
  auto sample = [&](int plane) -> uint8_t {
    if (form.depth == 8) return pixel[plane];
    uint16_t value;
    std::memcpy(&value, pixel + 2 * plane, 2);
    return run::pixels::narrowFromPlugin16(value);
  };
  colour.found = true;
  colour.red = sample(0);
  colour.green = sample(form.colourPlanes == 3 ? 1 : 0);
  colour.blue = sample(form.colourPlanes == 3 ? 2 : 0);
  return colour;
}

namespace {

// One colour in both of the record's forms, which always agree: byte values as they are (not
// scaled to the 16-bit range) in the RGBColor, and the same bytes, opaque, in the FilterColor.
void putColour(RGBColor& wide, FilterColor& bytes, int32_t rgb) {
  const auto red = static_cast<uint8_t>(rgb >> 16 & 0xFF);
  const auto green = static_cast<uint8_t>(rgb >> 8 & 0xFF);
  const auto blue = static_cast<uint8_t>(rgb & 0xFF);
  wide = RGBColor{red, green, blue};
  bytes[0] = red;
  bytes[1] = green;
  bytes[2] = blue;
  bytes[3] = 255;
}

void setColours(FilterRecord& record, const CentreColour& centre, const RunColours& chosen) {
  const int32_t centreColour = centre.found ? centre.red << 16 | centre.green << 8 | centre.blue : 0x000000;
  putColour(record.foreground, record.foreColor, chosen.foreground != noColour ? chosen.foreground : centreColour);
  putColour(record.background, record.backColor, chosen.background != noColour ? chosen.background : 0xFFFFFF);
}

// The 32-bit twins of the record's geometry, with the true sizes. The flag starts at 0 in every
// run; the plug-in sets it when it will use the 32-bit rectangles.
void setUpBigDocument(BigDocumentData& block, int rows, int columns) {
  block = BigDocumentData{};
  block.imageSize32 = VPoint{rows, columns};
  block.filterRect32 = VRect{0, 0, rows, columns};
  block.floatCoord32 = VPoint{0, 0};
  block.wholeSize32 = VPoint{rows, columns};
}

}  // namespace

void setUpRecord(RunContext& context, FilterInstance& instance, int rows, int columns) {
  FilterRecord& record = instance.record;
  // The int16 fields carry each side up to 32767 and 32767 beyond it; the true size is in the
  // big-document block, and a plug-in that does not take it up is stopped after start.
  const int16_t v = run::tiles::shortSide(rows);
  const int16_t h = run::tiles::shortSide(columns);

  record.serialNumber = 0;
  record.abortProc = suites::testAbort;
  record.progressProc = suites::progress;
  record.imageSize = Point{v, h};
  const run::pixels::PluginForm& form = context.form;
  const auto planes = static_cast<int16_t>(form.planes());
  record.planes = planes;
  record.filterRect = Rect{0, 0, v, h};
  setColours(record, centrePixel(context, rows, columns), context.colours);
  const int32_t space = suites::bufferSpace();
  record.maxSpace = space < 0 ? 0 : space;
  record.bufferSpace = 0;
  record.inRowBytes = static_cast<int32_t>(static_cast<uint32_t>(columns) * form.bytesPerPixel());
  record.isFloating = 0;
  // With a selection the plug-in may read it through maskRect / maskData; the host applies it
  // to the result unless the plug-in clears autoMask to say it masked the output itself.
  const bool selection = context.image.mask != nullptr && rows > 0;
  record.haveMask = selection ? 1 : 0;
  record.autoMask = selection ? 1 : 0;
  if (selection) {  // without one, the mask fields stay the plug-in's, as they always were
    record.maskData = nullptr;
    record.maskRowBytes = 0;
  }
  record.hostSig = hostSignature;
  record.hostProc = suites::hostProcedure;
  record.imageMode = form.imageMode;
  record.imageHRes = 0;
  record.imageVRes = 0;
  record.floatCoord = Point{0, 0};
  record.wholeSize = Point{v, h};
  record.bufferProcs = &suites::bufferProcs;
  record.resourceProcs = &suites::resourceProcs;
  record.processEvent = suites::processEvent;
  record.displayPixels = suites::displayPixels;
  record.handleProcs = &suites::handleProcs;
  record.supportsDummyChannels = 0;
  record.supportsAlternateLayouts = 0;
  record.wantLayout = 0;
  record.filterCase = run::pixels::filterCaseOf(context.image, form);
  record.advanceState = advanceState;
  record.supportsAbsolute = 1;
  record.cannotUndo = 0;
  record.supportsPadding = 0;
  // Sampled input and mask at any rate from 1/16 up; every run starts at full size.
  record.samplingSupport = hostSupportsFractionalSampling;
  record.inputRate = fixedOne;
  record.maskRate = fixedOne;
  record.colorServices = suites::colorServices;
  // A layer with transparency: its colour planes, then the transparency plane. A flat image
  // leaves the plane kinds unsaid (all zero), as it always did.
  const int16_t layerPlanes = form.alphaPlane ? static_cast<int16_t>(form.colourPlanes) : 0;
  const int16_t transparency = form.alphaPlane ? 1 : 0;
  record.inLayerPlanes = record.outLayerPlanes = record.absLayerPlanes = layerPlanes;
  record.inTransparencyMask = record.outTransparencyMask = record.absTransparencyMask = transparency;
  record.inLayerMasks = record.outLayerMasks = record.absLayerMasks = 0;
  record.inInvertedLayerMasks = record.outInvertedLayerMasks = record.absInvertedLayerMasks = 0;
  record.inNonLayerPlanes = record.outNonLayerPlanes = record.absNonLayerPlanes = 0;
  record.imageServicesProcs = &suites::imageServicesProcs;
  record.propertyProcs = &suites::propertyProcs;
  record.descriptorParameters = &instance.descriptorBlock;
  record.errorString = instance.errorText;
  record.channelPortProcs = &suites::channelPortProcs;
  record.sSPBasic = &suites::basicSuite;
  record.plugInRef = nullptr;
  record.depth = form.depth;
  record.canUseICCProfiles = 0;
  setUpBigDocument(context.bigDocument, rows, columns);
  record.bigDocumentData = &context.bigDocument;
  setUpDocument(context);
  record.documentInfo = &context.document.document;
}
