// The plug-in interface's filter parameter block and entry point: 4-byte structure packing, and
// addresses of the build's own size (8 bytes in the DLL and the 64-bit worker, 4 in the 32-bit
// worker). Every offset binds third-party plug-ins; the comments give the 64-bit ones, the
// checks below both.
#ifndef FILTERHOST_INTERFACE_FILTERRECORD_H
#define FILTERHOST_INTERFACE_FILTERRECORD_H

#include <cstddef>
#include <cstdint>

#include "interface/ChannelPorts.h"
#include "interface/PluginTypes.h"

// Selectors sent to the entry point. filterSelectorAbout comes alone, with an AboutRecord.
enum : int16_t {
  filterSelectorAbout = 0,
  filterSelectorParameters = 1,
  filterSelectorPrepare = 2,
  filterSelectorStart = 3,
  filterSelectorContinue = 4,
  filterSelectorFinish = 5,
};

constexpr int16_t plugInModeRGBColor = 3;
constexpr uint32_t hostSignature = 0x54515833;  // 'TQX3'

#pragma pack(push, 4)

// The 32-bit coordinate block that bigDocumentData points to during a run. The host fills the
// sizes and the filter rectangle; a plug-in that sets PluginUsing32BitCoordinates (in start at
// the latest) makes its requests in the three rectangles here instead of the record's int16 ones.
struct BigDocumentData {
  int32_t PluginUsing32BitCoordinates;  // 0x00
  VPoint imageSize32;                   // 0x04
  VRect filterRect32;                   // 0x0C
  VRect inRect32;                       // 0x1C
  VRect outRect32;                      // 0x2C
  VRect maskRect32;                     // 0x3C
  VPoint floatCoord32;                  // 0x4C
  VPoint wholeSize32;                   // 0x54
};

struct PlugInMonitor {
  Fixed gamma, redX, redY, greenX, greenY, blueX, blueY, whiteX, whiteY, ambient;
};

// inData is the plug-in's to read only: the published 64-bit plug-ins never write it (tested on
// read-only pages), which lets it be the application's own rows. filterCase is 1/2 for a flat
// image without/with a selection, 4/5 for editable transparency, 6/7 for protected transparency;
// the 'fici' entry of that case alone says how it is filtered (straight data, not at all, whether
// the source is copied to the destination).
struct FilterRecord {
  int32_t serialNumber;                          // 0x000
  TestAbortProc abortProc;                       // 0x004
  ProgressProc progressProc;                     // 0x00C
  Handle parameters;                             // 0x014
  Point imageSize;                               // 0x01C
  int16_t planes;                                // 0x020
  Rect filterRect;                               // 0x022
  RGBColor background;                           // 0x02A
  RGBColor foreground;                           // 0x030
  int32_t maxSpace;                              // 0x038
  int32_t bufferSpace;                           // 0x03C
  Rect inRect;                                   // 0x040
  int16_t inLoPlane;                             // 0x048
  int16_t inHiPlane;                             // 0x04A
  Rect outRect;                                  // 0x04C
  int16_t outLoPlane;                            // 0x054
  int16_t outHiPlane;                            // 0x056
  void* inData;                                  // 0x058
  int32_t inRowBytes;                            // 0x060
  void* outData;                                 // 0x064
  int32_t outRowBytes;                           // 0x06C
  Boolean isFloating;                            // 0x070
  Boolean haveMask;                              // 0x071
  Boolean autoMask;                              // 0x072
  Rect maskRect;                                 // 0x074
  void* maskData;                                // 0x07C
  int32_t maskRowBytes;                          // 0x084
  FilterColor backColor;                         // 0x088
  FilterColor foreColor;                         // 0x08C
  OSType hostSig;                                // 0x090
  HostProc hostProc;                             // 0x094
  int16_t imageMode;                             // 0x09C
  Fixed imageHRes;                               // 0x0A0
  Fixed imageVRes;                               // 0x0A4
  Point floatCoord;                              // 0x0A8
  Point wholeSize;                               // 0x0AC
  PlugInMonitor monitor;                         // 0x0B0
  void* platformData;                            // 0x0D8
  const BufferProcs* bufferProcs;                // 0x0E0
  const ResourceProcs* resourceProcs;            // 0x0E8
  ProcessEventProc processEvent;                 // 0x0F0
  DisplayPixelsProc displayPixels;               // 0x0F8
  const HandleProcs* handleProcs;                // 0x100
  Boolean supportsDummyChannels;                 // 0x108
  Boolean supportsAlternateLayouts;              // 0x109
  int16_t wantLayout;                            // 0x10A
  int16_t filterCase;                            // 0x10C
  int16_t dummyPlaneValue;                       // 0x10E
  void* premiereHook;                            // 0x110
  AdvanceStateProc advanceState;                 // 0x118
  Boolean supportsAbsolute;                      // 0x120
  Boolean wantsAbsolute;                         // 0x121
  void* getPropertyObsolete;                     // 0x124
  Boolean cannotUndo;                            // 0x12C
  Boolean supportsPadding;                       // 0x12D
  int16_t inputPadding;                          // 0x12E
  int16_t outputPadding;                         // 0x130
  int16_t maskPadding;                           // 0x132
  char samplingSupport;                          // 0x134
  char reservedByte;                             // 0x135
  Fixed inputRate;                               // 0x138
  Fixed maskRate;                                // 0x13C
  ColorServicesProc colorServices;               // 0x140
  int16_t inLayerPlanes;                         // 0x148
  int16_t inTransparencyMask;                    // 0x14A
  int16_t inLayerMasks;                          // 0x14C
  int16_t inInvertedLayerMasks;                  // 0x14E
  int16_t inNonLayerPlanes;                      // 0x150
  int16_t outLayerPlanes;                        // 0x152
  int16_t outTransparencyMask;                   // 0x154
  int16_t outLayerMasks;                         // 0x156
  int16_t outInvertedLayerMasks;                 // 0x158
  int16_t outNonLayerPlanes;                     // 0x15A
  int16_t absLayerPlanes;                        // 0x15C
  int16_t absTransparencyMask;                   // 0x15E
  int16_t absLayerMasks;                         // 0x160
  int16_t absInvertedLayerMasks;                 // 0x162
  int16_t absNonLayerPlanes;                     // 0x164
  int16_t inPreDummyPlanes;                      // 0x166
  int16_t inPostDummyPlanes;                     // 0x168
  int16_t outPreDummyPlanes;                     // 0x16A
  int16_t outPostDummyPlanes;                    // 0x16C
  int32_t inColumnBytes;                         // 0x170
  int32_t inPlaneBytes;                          // 0x174
  int32_t outColumnBytes;                        // 0x178
  int32_t outPlaneBytes;                         // 0x17C
  const ImageServicesProcs* imageServicesProcs;  // 0x180
  const PropertyProcs* propertyProcs;            // 0x188
  int16_t inTileHeight;                          // 0x190
  int16_t inTileWidth;                           // 0x192
  Point inTileOrigin;                            // 0x194
  int16_t absTileHeight;                         // 0x198
  int16_t absTileWidth;                          // 0x19A
  Point absTileOrigin;                           // 0x19C
  int16_t outTileHeight;                         // 0x1A0
  int16_t outTileWidth;                          // 0x1A2
  Point outTileOrigin;                           // 0x1A4
  int16_t maskTileHeight;                        // 0x1A8
  int16_t maskTileWidth;                         // 0x1AA
  Point maskTileOrigin;                          // 0x1AC
  PIDescriptorParameters* descriptorParameters;  // 0x1B0
  char* errorString;                             // 0x1B8
  const ChannelPortProcs* channelPortProcs;      // 0x1C0
  ReadImageDocumentDesc* documentInfo;           // 0x1C8
  const SPBasicSuite* sSPBasic;                  // 0x1D0
  void* plugInRef;                               // 0x1D8
  int32_t depth;                                 // 0x1E0
  Handle iCCprofileData;                         // 0x1E4
  int32_t iCCprofileSize;                        // 0x1EC
  int32_t canUseICCProfiles;                     // 0x1F0
  int32_t hasImageScrap;                         // 0x1F4
  BigDocumentData* bigDocumentData;              // 0x1F8
  uint8_t reservedTail[44];                      // 0x200, to the end of the 556 bytes (448 on 32-bit)
};

#pragma pack(pop)

#define FILTERHOST_CHECK_OFFSET(field, offset64, offset32) \
  static_assert(offsetof(FilterRecord, field) == filterhostByAddressSize(offset64, offset32), "FilterRecord::" #field)
FILTERHOST_CHECK_OFFSET(serialNumber, 0x000, 0x000);
FILTERHOST_CHECK_OFFSET(abortProc, 0x004, 0x004);
FILTERHOST_CHECK_OFFSET(progressProc, 0x00C, 0x008);
FILTERHOST_CHECK_OFFSET(parameters, 0x014, 0x00C);
FILTERHOST_CHECK_OFFSET(imageSize, 0x01C, 0x010);
FILTERHOST_CHECK_OFFSET(planes, 0x020, 0x014);
FILTERHOST_CHECK_OFFSET(filterRect, 0x022, 0x016);
FILTERHOST_CHECK_OFFSET(background, 0x02A, 0x01E);
FILTERHOST_CHECK_OFFSET(foreground, 0x030, 0x024);
FILTERHOST_CHECK_OFFSET(maxSpace, 0x038, 0x02C);
FILTERHOST_CHECK_OFFSET(bufferSpace, 0x03C, 0x030);
FILTERHOST_CHECK_OFFSET(inRect, 0x040, 0x034);
FILTERHOST_CHECK_OFFSET(inLoPlane, 0x048, 0x03C);
FILTERHOST_CHECK_OFFSET(inHiPlane, 0x04A, 0x03E);
FILTERHOST_CHECK_OFFSET(outRect, 0x04C, 0x040);
FILTERHOST_CHECK_OFFSET(outLoPlane, 0x054, 0x048);
FILTERHOST_CHECK_OFFSET(outHiPlane, 0x056, 0x04A);
FILTERHOST_CHECK_OFFSET(inData, 0x058, 0x04C);
FILTERHOST_CHECK_OFFSET(inRowBytes, 0x060, 0x050);
FILTERHOST_CHECK_OFFSET(outData, 0x064, 0x054);
FILTERHOST_CHECK_OFFSET(outRowBytes, 0x06C, 0x058);
FILTERHOST_CHECK_OFFSET(isFloating, 0x070, 0x05C);
FILTERHOST_CHECK_OFFSET(haveMask, 0x071, 0x05D);
FILTERHOST_CHECK_OFFSET(autoMask, 0x072, 0x05E);
FILTERHOST_CHECK_OFFSET(maskRect, 0x074, 0x060);
FILTERHOST_CHECK_OFFSET(maskData, 0x07C, 0x068);
FILTERHOST_CHECK_OFFSET(maskRowBytes, 0x084, 0x06C);
FILTERHOST_CHECK_OFFSET(backColor, 0x088, 0x070);
FILTERHOST_CHECK_OFFSET(foreColor, 0x08C, 0x074);
FILTERHOST_CHECK_OFFSET(hostSig, 0x090, 0x078);
FILTERHOST_CHECK_OFFSET(hostProc, 0x094, 0x07C);
FILTERHOST_CHECK_OFFSET(imageMode, 0x09C, 0x080);
FILTERHOST_CHECK_OFFSET(imageHRes, 0x0A0, 0x084);
FILTERHOST_CHECK_OFFSET(imageVRes, 0x0A4, 0x088);
FILTERHOST_CHECK_OFFSET(floatCoord, 0x0A8, 0x08C);
FILTERHOST_CHECK_OFFSET(wholeSize, 0x0AC, 0x090);
FILTERHOST_CHECK_OFFSET(monitor, 0x0B0, 0x094);
FILTERHOST_CHECK_OFFSET(platformData, 0x0D8, 0x0BC);
FILTERHOST_CHECK_OFFSET(bufferProcs, 0x0E0, 0x0C0);
FILTERHOST_CHECK_OFFSET(resourceProcs, 0x0E8, 0x0C4);
FILTERHOST_CHECK_OFFSET(processEvent, 0x0F0, 0x0C8);
FILTERHOST_CHECK_OFFSET(displayPixels, 0x0F8, 0x0CC);
FILTERHOST_CHECK_OFFSET(handleProcs, 0x100, 0x0D0);
FILTERHOST_CHECK_OFFSET(supportsDummyChannels, 0x108, 0x0D4);
FILTERHOST_CHECK_OFFSET(supportsAlternateLayouts, 0x109, 0x0D5);
FILTERHOST_CHECK_OFFSET(wantLayout, 0x10A, 0x0D6);
FILTERHOST_CHECK_OFFSET(filterCase, 0x10C, 0x0D8);
FILTERHOST_CHECK_OFFSET(advanceState, 0x118, 0x0E0);
FILTERHOST_CHECK_OFFSET(supportsAbsolute, 0x120, 0x0E4);
FILTERHOST_CHECK_OFFSET(cannotUndo, 0x12C, 0x0EC);
FILTERHOST_CHECK_OFFSET(supportsPadding, 0x12D, 0x0ED);
FILTERHOST_CHECK_OFFSET(colorServices, 0x140, 0x100);
FILTERHOST_CHECK_OFFSET(inLayerPlanes, 0x148, 0x104);
FILTERHOST_CHECK_OFFSET(absNonLayerPlanes, 0x164, 0x120);
FILTERHOST_CHECK_OFFSET(imageServicesProcs, 0x180, 0x13C);
FILTERHOST_CHECK_OFFSET(propertyProcs, 0x188, 0x140);
FILTERHOST_CHECK_OFFSET(descriptorParameters, 0x1B0, 0x164);
FILTERHOST_CHECK_OFFSET(samplingSupport, 0x134, 0x0F4);
FILTERHOST_CHECK_OFFSET(inputRate, 0x138, 0x0F8);
FILTERHOST_CHECK_OFFSET(maskRate, 0x13C, 0x0FC);
FILTERHOST_CHECK_OFFSET(errorString, 0x1B8, 0x168);
FILTERHOST_CHECK_OFFSET(channelPortProcs, 0x1C0, 0x16C);
FILTERHOST_CHECK_OFFSET(documentInfo, 0x1C8, 0x170);
FILTERHOST_CHECK_OFFSET(sSPBasic, 0x1D0, 0x174);
FILTERHOST_CHECK_OFFSET(plugInRef, 0x1D8, 0x178);
FILTERHOST_CHECK_OFFSET(depth, 0x1E0, 0x17C);
FILTERHOST_CHECK_OFFSET(canUseICCProfiles, 0x1F0, 0x188);
FILTERHOST_CHECK_OFFSET(hasImageScrap, 0x1F4, 0x18C);
FILTERHOST_CHECK_OFFSET(bigDocumentData, 0x1F8, 0x190);
#undef FILTERHOST_CHECK_OFFSET
static_assert(offsetof(BigDocumentData, imageSize32) == 0x04, "BigDocumentData::imageSize32");
static_assert(offsetof(BigDocumentData, filterRect32) == 0x0C, "BigDocumentData::filterRect32");
static_assert(offsetof(BigDocumentData, inRect32) == 0x1C, "BigDocumentData::inRect32");
static_assert(offsetof(BigDocumentData, outRect32) == 0x2C, "BigDocumentData::outRect32");
static_assert(offsetof(BigDocumentData, maskRect32) == 0x3C, "BigDocumentData::maskRect32");
static_assert(offsetof(BigDocumentData, floatCoord32) == 0x4C, "BigDocumentData::floatCoord32");
static_assert(offsetof(BigDocumentData, wholeSize32) == 0x54, "BigDocumentData::wholeSize32");
static_assert(sizeof(BigDocumentData) == 0x5C, "BigDocumentData size");
static_assert(sizeof(FilterRecord) == filterhostByAddressSize(556, 448), "FilterRecord size");

// The entry point every filter module exports: selector, record, data word, result word.
using PluginEntry = void (*)(int16_t selector, FilterRecord* record, intptr_t* data, int16_t* result);

// The block that platformData points to (in the filter record and the about record) on
// Windows: the window that is to own the plug-in's windows, as an address-sized integer.
struct PlatformData {
  intptr_t hwnd;
};
static_assert(sizeof(PlatformData) == sizeof(void*), "PlatformData is one window handle");

// What the about selector (0) passes in place of the filter record. Real plug-ins read the owner
// window through platformData at offset 0 without a null check.
#pragma pack(push, 4)
struct AboutRecord {
  void* platformData;            // 0x00, a block whose first field is the owner window
  const SPBasicSuite* sSPBasic;  // 0x08 (0x04 on 32-bit)
  void* plugInRef;               // 0x10 (0x08)
  uint8_t reserved[244];         // 0x18 (0x0C), zero
};
#pragma pack(pop)
// 64-bit: 0x00, 0x08, 0x10, 268 bytes; 32-bit: 0x00, 0x04, 0x08, 256 bytes.
static_assert(offsetof(AboutRecord, platformData) == 0, "AboutRecord::platformData");
static_assert(offsetof(AboutRecord, sSPBasic) == sizeof(void*), "AboutRecord::sSPBasic");
static_assert(offsetof(AboutRecord, plugInRef) == 2 * sizeof(void*), "AboutRecord::plugInRef");
static_assert(sizeof(AboutRecord) == 3 * sizeof(void*) + 244, "AboutRecord size");

#endif
