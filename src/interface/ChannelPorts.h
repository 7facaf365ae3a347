// The readable document: the description of the target that the record's documentInfo points to,
// its channels as a chain of channel descriptions, and the procedures that read and write a
// channel through its port (the record's channelPortProcs, and the channel ports suite that the
// basic suite hands out). Natural alignment, as the record's procedure tables have it (4-byte
// packing, the record's own, would place only ReadChannelDesc::unicodeName differently: 0x5C);
// addresses of the build's size. Offset comments are the 64-bit ones; the checks hold for both.
//
// No published plug-in in the peers folder reads documentInfo (record 0x1C8), channelPortProcs
// (0x1C0), samplingSupport (0x134) or inputRate (0x138): Filter Foundry 1.7's 64-bit modules
// never load a 32-bit value at record +0x134..+0x13F nor a pointer at +0x1C0 or +0x1C8 (their
// reads at 0x138 there are 8-byte ones, of other structures). The layouts below are therefore
// from the interface's public descriptions, and the fixtures in tests/documents are their judge.
#ifndef FILTERHOST_INTERFACE_CHANNELPORTS_H
#define FILTERHOST_INTERFACE_CHANNELPORTS_H

#include <cstddef>
#include <cstdint>

#include "interface/PluginTypes.h"

// A port is the host's opaque token for one channel; a plug-in only hands it back.
using ChannelReadPort = void*;
using ChannelWritePort = void*;

// samplingSupport: whether the host honours inputRate and maskRate other than 1.0.
constexpr char hostDoesNotSupportSampling = 0;
constexpr char hostSupportsIntegralSampling = 1;
constexpr char hostSupportsFractionalSampling = 2;
constexpr Fixed fixedOne = 0x10000;

// Channel kinds of a channel description (channelType).
enum : int16_t {
  ctUnspecified = 0,
  ctRed = 1,
  ctGreen = 2,
  ctBlue = 3,
  ctBlack = 7,  // also the one channel of a grey image
  ctTransparency = 16,
  ctSelectionMask = 19,
};

// Memory the plug-in reads into or writes from: sample (row r, column c) of the rectangle lies
// at bit bitOffset + r x rowBits + c x colBits from data. depth is in bits a sample.
struct PixelMemoryDesc {
  void* data;         // 0x00
  int32_t rowBits;    // 0x08
  int32_t colBits;    // 0x0C
  int32_t bitOffset;  // 0x10
  int32_t depth;      // 0x14
};

// A scaled read: the source rectangle, in the image's coordinates, maps onto the destination
// rectangle, in the coordinates the read's rectangles are given in.
struct PSScaling {
  VRect sourceRect;       // 0x00
  VRect destinationRect;  // 0x10
};

using ReadPixelsProc = OSErr (*)(ChannelReadPort port, const PSScaling* scaling, const VRect* writeRect,
                                 const PixelMemoryDesc* destination, VRect* wroteRect);
using WriteBasePixelsProc = OSErr (*)(ChannelWritePort port, const VRect* writeRect, const PixelMemoryDesc* source);
using ReadPortForWritePortProc = OSErr (*)(ChannelReadPort* readPort, ChannelWritePort writePort);

struct ChannelPortProcs {
  int16_t channelPortProcsVersion;                    // 0x00: 1
  int16_t numChannelPortProcs;                        // 0x02: 3
  ReadPixelsProc readPixelsProc;                      // 0x08
  WriteBasePixelsProc writeBasePixelsProc;            // 0x10
  ReadPortForWritePortProc readPortForWritePortProc;  // 0x18
};

// One channel of the document; next chains the channels of one kind (the composite's colour
// channels in order). Version 1 adds writePort (null where the channel cannot be written).
struct ReadChannelDesc {
  int32_t minVersion;           // 0x00: 0
  int32_t maxVersion;           // 0x04: 1
  ReadChannelDesc* next;        // 0x08
  ChannelReadPort port;         // 0x10
  VRect bounds;                 // 0x18
  int32_t depth;                // 0x28: 8 or 16
  VPoint tileSize;              // 0x2C
  VPoint tileOrigin;            // 0x34
  Boolean target;               // 0x3C
  Boolean shown;                // 0x3D
  int16_t channelType;          // 0x3E
  void* contextInfo;            // 0x40
  const char* name;             // 0x48
  ChannelWritePort writePort;   // 0x50
  uint32_t alphaID;             // 0x58
  const uint16_t* unicodeName;  // 0x60
  uint8_t reservedTail[16];     // 0x68, zero: room for what later versions add
};

// The document: its mode, depth and bounds, and its channels by role. A flat document's merged
// channels are its target's. Version 1 adds the file and the layers, which this host leaves null.
struct ReadImageDocumentDesc {
  int32_t minVersion;                        // 0x000: 0
  int32_t maxVersion;                        // 0x004: 1
  int32_t imageMode;                         // 0x008
  int32_t depth;                             // 0x00C
  VRect bounds;                              // 0x010
  Fixed hResolution;                         // 0x020
  Fixed vResolution;                         // 0x024
  uint8_t redLUT[256];                       // 0x028: indexed colour tables, unused here
  uint8_t greenLUT[256];                     // 0x128
  uint8_t blueLUT[256];                      // 0x228
  ReadChannelDesc* targetCompositeChannels;  // 0x328
  ReadChannelDesc* targetTransparency;       // 0x330
  ReadChannelDesc* targetLayerMask;          // 0x338
  ReadChannelDesc* mergedCompositeChannels;  // 0x340
  ReadChannelDesc* mergedTransparency;       // 0x348
  ReadChannelDesc* alphaChannels;            // 0x350
  ReadChannelDesc* selection;                // 0x358
  void* fileSpec;                            // 0x360
  void* layersDescriptor;                    // 0x368
  uint8_t reservedTail[64];                  // 0x370, zero
};

static_assert(offsetof(PixelMemoryDesc, rowBits) == sizeof(void*) &&
                  sizeof(PixelMemoryDesc) == filterhostByAddressSize(24, 20),
              "PixelMemoryDesc");
static_assert(sizeof(PSScaling) == 32, "PSScaling");
static_assert(offsetof(ChannelPortProcs, readPixelsProc) == filterhostByAddressSize(8, 4) &&
                  sizeof(ChannelPortProcs) == filterhostByAddressSize(32, 16),
              "ChannelPortProcs");
static_assert(offsetof(ReadChannelDesc, port) == filterhostByAddressSize(0x10, 0x0C), "ReadChannelDesc::port");
static_assert(offsetof(ReadChannelDesc, bounds) == filterhostByAddressSize(0x18, 0x10), "ReadChannelDesc::bounds");
static_assert(offsetof(ReadChannelDesc, depth) == filterhostByAddressSize(0x28, 0x20), "ReadChannelDesc::depth");
static_assert(offsetof(ReadChannelDesc, target) == filterhostByAddressSize(0x3C, 0x34), "ReadChannelDesc::target");
static_assert(offsetof(ReadChannelDesc, channelType) == filterhostByAddressSize(0x3E, 0x36),
              "ReadChannelDesc::channelType");
static_assert(offsetof(ReadChannelDesc, contextInfo) == filterhostByAddressSize(0x40, 0x38),
              "ReadChannelDesc::contextInfo");
static_assert(offsetof(ReadChannelDesc, writePort) == filterhostByAddressSize(0x50, 0x40),
              "ReadChannelDesc::writePort");
static_assert(offsetof(ReadChannelDesc, unicodeName) == filterhostByAddressSize(0x60, 0x48),
              "ReadChannelDesc::unicodeName");
static_assert(offsetof(ReadImageDocumentDesc, bounds) == 0x10, "ReadImageDocumentDesc::bounds");
static_assert(offsetof(ReadImageDocumentDesc, targetCompositeChannels) == 0x328,
              "ReadImageDocumentDesc::targetCompositeChannels");
static_assert(offsetof(ReadImageDocumentDesc, selection) == filterhostByAddressSize(0x358, 0x340),
              "ReadImageDocumentDesc::selection");
static_assert(offsetof(ReadImageDocumentDesc, layersDescriptor) == filterhostByAddressSize(0x368, 0x348),
              "ReadImageDocumentDesc::layersDescriptor");

// The channel ports suite, versions 2 and 3 (one table): the same reads and writes by port, with
// bounds and depth queries. The document has one level, the image itself; a read at another
// scale goes through ReadScaledPixels. Rectangles passed by address come back clipped to what
// was read or written. The order is from the interface's public descriptions: no published
// plug-in here acquires the suite.
inline constexpr const char* channelPortsSuiteName = "Photoshop ChannelPorts Suite for Plug-ins";
struct ChannelPortsSuite1 {
  SPErr (*countLevels)(ChannelReadPort port, int32_t* count);                          // 0x00
  SPErr (*getDepth)(ChannelReadPort port, int32_t* depth);                             // 0x08
  SPErr (*getDataBounds)(ChannelReadPort port, VRect* bounds);                         // 0x10
  SPErr (*getWriteLimit)(ChannelReadPort port, VRect* writeBounds);                    // 0x18
  SPErr (*getTilingGrid)(ChannelReadPort port, VPoint* tileOrigin, VPoint* tileSize);  // 0x20
  SPErr (*getLevelBounds)(ChannelReadPort port, int32_t level, VRect* bounds);         // 0x28
  SPErr (*readPixelsFromLevel)(ChannelReadPort port, int32_t level, VRect* bounds,
                               const PixelMemoryDesc* destination);                                      // 0x30
  SPErr (*writePixelsToBaseLevel)(ChannelWritePort port, VRect* bounds, const PixelMemoryDesc* source);  // 0x38
  SPErr (*readScaledPixels)(ChannelReadPort port, VRect* readRect, const PSScaling* scaling,
                            const PixelMemoryDesc* destination);  // 0x40
  SPErr (*canRead)(ChannelReadPort port, Boolean* canRead);       // 0x48
  SPErr (*canWrite)(ChannelWritePort port, Boolean* canWrite);    // 0x50
};
static_assert(offsetof(ChannelPortsSuite1, readPixelsFromLevel) == 6 * sizeof(void*) &&
                  sizeof(ChannelPortsSuite1) == filterhostByAddressSize(88, 44),
              "ChannelPortsSuite1");

#endif
