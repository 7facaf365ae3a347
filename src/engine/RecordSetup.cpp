// The host's fields of the filter record: image geometry, colours, memory figure, identity,
// and the addresses of the constant callback procedures and tables.
#include "engine/RecordSetup.h"

#include <cstdint>

#include "engine/InstanceTable.h"
#include "engine/TileExchange.h"
#include "engine/TileGeometry.h"
#include "suites/Suites.h"

namespace {

constexpr int16_t hostPlanes = 3;

struct CentreColour {
  bool found = false;
  uint8_t red = 0, green = 0, blue = 0;
};

// The pixel at row rows/2, column columns/2, when the copy really holds it.
CentreColour centrePixel(const RunContext& context, int rows, int columns) {
  CentreColour colour;
  if (context.pixels == nullptr || rows <= 0 || columns <= 0) return colour;
  const int64_t index =
      int64_t{hostPlanes} * (int64_t{rows / 2} * columns + columns / 2);
  if (context.byteCount < hostPlanes || index > int64_t{context.byteCount} - hostPlanes) return colour;
  const uint8_t* pixel = context.pixels + index;
  colour.found = true;
  colour.red = pixel[0];
  colour.green = pixel[1];
  colour.blue = pixel[2];
  return colour;
}

void setColours(FilterRecord& record, const CentreColour& centre) {
  record.background = RGBColor{0, 0, 0};
  for (uint8_t& byte : record.backColor) byte = 255;
  if (centre.found) {
    // Byte values as they are, not scaled to the 16-bit range.
    record.foreground = RGBColor{centre.red, centre.green, centre.blue};
    record.foreColor[0] = centre.red;
    record.foreColor[1] = centre.green;
    record.foreColor[2] = centre.blue;
  } else {
    record.foreground = RGBColor{255, 255, 255};
    record.foreColor[0] = record.foreColor[1] = record.foreColor[2] = 0;
  }
  record.foreColor[3] = 255;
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

void setUpRecord(RunContext& context, int rows, int columns) {
  FilterInstance* instance = instances::instanceAt(context.instanceId);
  if (instance == nullptr) return;
  FilterRecord& record = instance->record;
  // The int16 fields carry each side up to 32767 and 32767 beyond it; the true size is in the
  // big-document block, and a plug-in that does not take it up is stopped after start.
  const int16_t v = tiles::shortSide(rows);
  const int16_t h = tiles::shortSide(columns);

  record.serialNumber = 0;
  record.abortProc = suites::testAbort;
  record.progressProc = suites::progress;
  record.imageSize = Point{v, h};
  record.planes = hostPlanes;
  record.filterRect = Rect{0, 0, v, h};
  setColours(record, centrePixel(context, rows, columns));
  const int32_t space = suites::bufferSpace();
  record.maxSpace = space < 0 ? 0 : space;
  record.bufferSpace = 0;
  record.inRowBytes = static_cast<int32_t>(static_cast<uint32_t>(columns) * 3u);
  record.isFloating = 0;
  record.haveMask = 0;
  record.autoMask = 0;
  record.hostSig = hostSignature;
  record.hostProc = suites::hostProcedure;
  record.imageMode = plugInModeRGBColor;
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
  record.filterCase = 0;
  record.advanceState = advanceState;
  record.supportsAbsolute = 1;
  record.cannotUndo = 0;
  record.supportsPadding = 0;
  record.colorServices = suites::colorServices;
  record.inLayerPlanes = record.inTransparencyMask = record.inLayerMasks = 0;
  record.inInvertedLayerMasks = record.inNonLayerPlanes = 0;
  record.outLayerPlanes = record.outTransparencyMask = record.outLayerMasks = 0;
  record.outInvertedLayerMasks = record.outNonLayerPlanes = 0;
  record.absLayerPlanes = record.absTransparencyMask = record.absLayerMasks = 0;
  record.absInvertedLayerMasks = record.absNonLayerPlanes = 0;
  record.imageServicesProcs = &suites::imageServicesProcs;
  record.propertyProcs = &suites::propertyProcs;
  record.descriptorParameters = &instance->descriptorBlock;
  record.errorString = instance->errorText;
  record.sSPBasic = &suites::basicSuite;
  record.plugInRef = nullptr;
  record.depth = 8;
  record.canUseICCProfiles = 0;
  setUpBigDocument(context.bigDocument, rows, columns);
  record.bigDocumentData = &context.bigDocument;

  context.rows = rows;
  context.columns = columns;
  context.planes = hostPlanes;
}
