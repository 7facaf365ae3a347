// The plug-in interface's basic types, callback signatures and callback tables, as a plug-in of
// the build's address size sees them. Tables use natural alignment (first address at byte 8 on
// 64-bit, 4 on 32-bit), unlike the record. Offset comments are the 64-bit ones.
#ifndef FILTERHOST_INTERFACE_PLUGINTYPES_H
#define FILTERHOST_INTERFACE_PLUGINTYPES_H

#include <cstddef>
#include <cstdint>

using OSErr = int16_t;
using OSType = uint32_t;
using ResType = uint32_t;
using Fixed = int32_t;
using Boolean = unsigned char;
using Ptr = char*;
using Handle = char**;   // address of a HandleRecord, whose first word is the data address
using BufferID = void*;  // opaque token of the buffer suite
using SPErr = int32_t;

// The interface's own error codes.
constexpr OSErr noErr = 0;
constexpr OSErr paramErr = -50;
constexpr OSErr memFullErr = -108;
constexpr OSErr nilHandleErr = -111;
constexpr OSErr userCanceledErr = -128;
constexpr OSErr filterBadModeErr = -30101;           // the plug-in cannot work in the mode it was given
constexpr OSErr errReportString = -30904;            // the failure is the text in the record's errorString
constexpr SPErr kSPUnimplementedError = 0x21494D50;  // '!IMP'

// The expected value of a layout check: the 64-bit one, or the 32-bit one in a 32-bit build.
constexpr size_t filterhostByAddressSize(size_t on64, size_t on32) { return sizeof(void*) == 8 ? on64 : on32; }
static_assert(sizeof(void*) == 8 || sizeof(void*) == 4, "a 64-bit or a 32-bit build");

struct Point {
  int16_t v, h;
};
struct Rect {
  int16_t top, left, bottom, right;
};
struct VRect {
  int32_t top, left, bottom, right;
};
struct VPoint {
  int32_t v, h;
};
struct RGBColor {
  uint16_t red, green, blue;
};
using FilterColor = uint8_t[4];

static_assert(sizeof(Point) == 4 && sizeof(Rect) == 8 && sizeof(RGBColor) == 6, "interface sizes");
static_assert(sizeof(VRect) == 16, "VRect size");

struct ColorServicesInfo {
  int32_t infoSize;               // 0x00
  int16_t selector;               // 0x04
  int16_t sourceSpace;            // 0x06
  int16_t resultSpace;            // 0x08
  Boolean resultGamutInfoValid;   // 0x0A
  Boolean resultInGamut;          // 0x0B
  void* reservedSourceSpaceInfo;  // 0x10
  void* reservedResultSpaceInfo;  // 0x18
  int16_t colorComponents[4];     // 0x20
  void* reserved;                 // 0x28
  void* selectorParameter;        // 0x30, a pointer-sized union (pickerPrompt and others)
};
static_assert(offsetof(ColorServicesInfo, selector) == 4, "ColorServicesInfo::selector");
static_assert(offsetof(ColorServicesInfo, colorComponents) == filterhostByAddressSize(32, 20),
              "ColorServicesInfo::colorComponents");
constexpr int16_t plugIncolorServicesChooseColor = 0;

struct PSPixelMap {
  int32_t version;       // 0x00
  VRect bounds;          // 0x04
  int32_t imageMode;     // 0x14
  int32_t rowBytes;      // 0x18
  int32_t colBytes;      // 0x1C
  int32_t planeBytes;    // 0x20
  void* baseAddr;        // 0x28
  void* mat;             // 0x30
  void* masks;           // 0x38
  int32_t maskPhaseRow;  // 0x40
  int32_t maskPhaseCol;  // 0x44
};
static_assert(offsetof(PSPixelMap, baseAddr) == filterhostByAddressSize(40, 36), "PSPixelMap::baseAddr");

// Scripting parameters. Keys, types, units, enumerations and classes are four-character codes;
// descriptors and tokens are the host's own (a handle of its handle suite, an opaque pointer).
using DescriptorKeyID = uint32_t;
using DescType = uint32_t;
using PIDescriptorHandle = Handle;
using PIReadDescriptor = void*;
using PIWriteDescriptor = void*;

constexpr int16_t plugInDialogDontDisplay = 0;
constexpr int16_t plugInDialogDisplay = 1;
constexpr int16_t plugInDialogSilent = 2;

struct PIDescriptorSimpleReference {
  DescType desiredClass;    // 0x00
  DescType keyForm;         // 0x04
  unsigned char name[256];  // 0x08, a Pascal string
  int32_t index;            // 0x108
  DescType type;            // 0x10C
  DescType value;           // 0x110
};
static_assert(sizeof(PIDescriptorSimpleReference) == 276, "PIDescriptorSimpleReference size");

struct ReadDescriptorProcs {
  int16_t readDescriptorProcsVersion;                                                                        // 0x00: 0
  int16_t numReadDescriptorProcs;                                                                            // 0x02: 18
  PIReadDescriptor (*openReadDescriptorProc)(PIDescriptorHandle descriptor, DescriptorKeyID* keys);          // 0x08
  OSErr (*closeReadDescriptorProc)(PIReadDescriptor token);                                                  // 0x10
  Boolean (*getKeyProc)(PIReadDescriptor token, DescriptorKeyID* key, DescType* type, int32_t* flags);       // 0x18
  OSErr (*getIntegerProc)(PIReadDescriptor token, int32_t* value);                                           // 0x20
  OSErr (*getFloatProc)(PIReadDescriptor token, double* value);                                              // 0x28
  OSErr (*getUnitFloatProc)(PIReadDescriptor token, uint32_t* unit, double* value);                          // 0x30
  OSErr (*getBooleanProc)(PIReadDescriptor token, Boolean* value);                                           // 0x38
  OSErr (*getTextProc)(PIReadDescriptor token, Handle* text);                                                // 0x40
  OSErr (*getAliasProc)(PIReadDescriptor token, Handle* alias);                                              // 0x48
  OSErr (*getEnumeratedProc)(PIReadDescriptor token, uint32_t* value);                                       // 0x50
  OSErr (*getClassProc)(PIReadDescriptor token, DescType* type);                                             // 0x58
  OSErr (*getSimpleReferenceProc)(PIReadDescriptor token, PIDescriptorSimpleReference* reference);           // 0x60
  OSErr (*getObjectProc)(PIReadDescriptor token, DescType* type, PIDescriptorHandle* object);                // 0x68
  OSErr (*getCountProc)(PIReadDescriptor token, uint32_t* count);                                            // 0x70
  OSErr (*getStringProc)(PIReadDescriptor token, unsigned char* string255);                                  // 0x78
  OSErr (*getPinnedIntegerProc)(PIReadDescriptor token, int32_t min, int32_t max, int32_t* value);           // 0x80
  OSErr (*getPinnedFloatProc)(PIReadDescriptor token, const double* min, const double* max, double* value);  // 0x88
  OSErr (*getPinnedUnitFloatProc)(PIReadDescriptor token, const double* min, const double* max, uint32_t* unit,
                                  double* value);  // 0x90
};
static_assert(offsetof(ReadDescriptorProcs, openReadDescriptorProc) == filterhostByAddressSize(0x08, 4), "read open");
static_assert(offsetof(ReadDescriptorProcs, getTextProc) == filterhostByAddressSize(0x40, 0x20), "read getText");
static_assert(sizeof(ReadDescriptorProcs) == filterhostByAddressSize(0x98, 76), "ReadDescriptorProcs size");

struct WriteDescriptorProcs {
  int16_t writeDescriptorProcsVersion;                                                         // 0x00: 0
  int16_t numWriteDescriptorProcs;                                                             // 0x02: 16
  PIWriteDescriptor (*openWriteDescriptorProc)();                                              // 0x08
  OSErr (*closeWriteDescriptorProc)(PIWriteDescriptor token, PIDescriptorHandle* descriptor);  // 0x10
  OSErr (*putIntegerProc)(PIWriteDescriptor token, DescriptorKeyID key, int32_t value);        // 0x18
  OSErr (*putFloatProc)(PIWriteDescriptor token, DescriptorKeyID key, const double* value);    // 0x20
  OSErr (*putUnitFloatProc)(PIWriteDescriptor token, DescriptorKeyID key, uint32_t unit, const double* value);  // 0x28
  OSErr (*putBooleanProc)(PIWriteDescriptor token, DescriptorKeyID key, Boolean value);                         // 0x30
  OSErr (*putTextProc)(PIWriteDescriptor token, DescriptorKeyID key, Handle text);                              // 0x38
  OSErr (*putAliasProc)(PIWriteDescriptor token, DescriptorKeyID key, Handle alias);                            // 0x40
  OSErr (*putEnumeratedProc)(PIWriteDescriptor token, DescriptorKeyID key, DescType type, uint32_t value);      // 0x48
  OSErr (*putClassProc)(PIWriteDescriptor token, DescriptorKeyID key, DescType type);                           // 0x50
  OSErr (*putSimpleReferenceProc)(PIWriteDescriptor token, DescriptorKeyID key,
                                  const PIDescriptorSimpleReference* reference);  // 0x58
  OSErr (*putObjectProc)(PIWriteDescriptor token, DescriptorKeyID key, DescType type,
                         PIDescriptorHandle object);                                                     // 0x60
  OSErr (*putCountProc)(PIWriteDescriptor token, DescriptorKeyID key, uint32_t count);                   // 0x68
  OSErr (*putStringProc)(PIWriteDescriptor token, DescriptorKeyID key, const unsigned char* string255);  // 0x70
  OSErr (*putScopedClassProc)(PIWriteDescriptor token, DescriptorKeyID key, DescType type);              // 0x78
  OSErr (*putScopedObjectProc)(PIWriteDescriptor token, DescriptorKeyID key, DescType type,
                               PIDescriptorHandle object);  // 0x80
};
static_assert(offsetof(WriteDescriptorProcs, putIntegerProc) == filterhostByAddressSize(0x18, 12), "write putInteger");
static_assert(offsetof(WriteDescriptorProcs, putTextProc) == filterhostByAddressSize(0x38, 28), "write putText");
static_assert(sizeof(WriteDescriptorProcs) == filterhostByAddressSize(0x88, 68), "WriteDescriptorProcs size");

struct PIDescriptorParameters {
  int16_t descriptorParametersVersion;               // 0x00: 0
  int16_t playInfo;                                  // 0x02
  int16_t recordInfo;                                // 0x04
  PIDescriptorHandle descriptor;                     // 0x08
  const WriteDescriptorProcs* writeDescriptorProcs;  // 0x10
  const ReadDescriptorProcs* readDescriptorProcs;    // 0x18
};
static_assert(offsetof(PIDescriptorParameters, descriptor) == 8, "PIDescriptorParameters::descriptor");
static_assert(offsetof(PIDescriptorParameters, readDescriptorProcs) == filterhostByAddressSize(0x18, 16),
              "readDescriptorProcs");
static_assert(sizeof(PIDescriptorParameters) == filterhostByAddressSize(32, 20), "PIDescriptorParameters size");

// The property suite: what the host knows of the document, by signature and key.
constexpr uint32_t propertySignature = 0x3842494D;  // '8BIM'
constexpr OSErr errPlugInPropertyUndefined = -30901;
struct PropertyProcs {
  int16_t propertyProcsVersion;  // 0x00: 1
  int16_t numPropertyProcs;      // 0x02: 2
  OSErr (*getPropertyProc)(uint32_t signature, uint32_t key, int32_t index, intptr_t* simpleProperty,
                           Handle* complexProperty);  // 0x08
  OSErr (*setPropertyProc)(uint32_t signature, uint32_t key, int32_t index, intptr_t simpleProperty,
                           Handle complexProperty);  // 0x10
};
static_assert(offsetof(PropertyProcs, getPropertyProc) == filterhostByAddressSize(8, 4) &&
                  sizeof(PropertyProcs) == filterhostByAddressSize(24, 12),
              "PropertyProcs");

// Procedures held directly in the record.
using TestAbortProc = Boolean (*)();
using ProgressProc = void (*)(int32_t done, int32_t total);
using HostProc = void (*)(int16_t selector, intptr_t* data);
using ProcessEventProc = void (*)(void* event);
using DisplayPixelsProc = OSErr (*)(const PSPixelMap* source, const VRect* srcRect, int32_t dstRow, int32_t dstCol,
                                    void* platformContext);
using AdvanceStateProc = OSErr (*)();
using ColorServicesProc = OSErr (*)(ColorServicesInfo* info);

struct BufferProcs {
  int16_t bufferProcsVersion;                               // 0x00: 2
  int16_t numBufferProcs;                                   // 0x02: 5
  OSErr (*allocateProc)(int32_t size, BufferID* bufferID);  // 0x08
  Ptr (*lockProc)(BufferID bufferID, Boolean moveHigh);     // 0x10
  void (*unlockProc)(BufferID bufferID);                    // 0x18
  void (*freeProc)(BufferID bufferID);                      // 0x20
  int32_t (*spaceProc)();                                   // 0x28
};
static_assert(offsetof(BufferProcs, allocateProc) == filterhostByAddressSize(8, 4) &&
                  sizeof(BufferProcs) == filterhostByAddressSize(48, 24),
              "BufferProcs");

struct HandleProcs {
  int16_t handleProcsVersion;                       // 0x00: 1
  int16_t numHandleProcs;                           // 0x02
  Handle (*newProc)(int32_t size);                  // 0x08
  void (*disposeProc)(Handle h);                    // 0x10
  int32_t (*getSizeProc)(Handle h);                 // 0x18
  OSErr (*setSizeProc)(Handle h, int32_t newSize);  // 0x20
  Ptr (*lockProc)(Handle h, Boolean moveHigh);      // 0x28
  void (*unlockProc)(Handle h);                     // 0x30
  void (*recoverSpaceProc)(int32_t size);           // 0x38
  void (*disposeRegularHandleProc)(Handle h);       // 0x40
};
static_assert(offsetof(HandleProcs, newProc) == filterhostByAddressSize(8, 4) &&
                  sizeof(HandleProcs) == filterhostByAddressSize(72, 36),
              "HandleProcs");

struct ResourceProcs {
  int16_t resourceProcsVersion;                     // 0x00: 3
  int16_t numResourceProcs;                         // 0x02: 4
  int16_t (*countProc)(ResType type);               // 0x08
  Handle (*getProc)(ResType type, int16_t index);   // 0x10
  void (*deleteProc)(ResType type, int16_t index);  // 0x18
  OSErr (*addProc)(ResType type, Handle data);      // 0x20
};
static_assert(sizeof(ResourceProcs) == filterhostByAddressSize(40, 20), "ResourceProcs");

// The image-service procedures take planes, an area, coordinates and a method; this host
// ignores every argument, so they are declared by their shape only.
using InterpolateProc = OSErr (*)(void* source, void* destination, Rect* area, Fixed* coords, int16_t method);
struct ImageServicesProcs {
  int16_t imageServicesProcsVersion;       // 0x00: 1
  int16_t numImageServicesProcs;           // 0x02: 4
  InterpolateProc interpolate1DProc;       // 0x08
  InterpolateProc interpolate2DProc;       // 0x10
  InterpolateProc interpolate1DMultiProc;  // 0x18
  InterpolateProc interpolate2DMultiProc;  // 0x20
};
static_assert(sizeof(ImageServicesProcs) == filterhostByAddressSize(40, 20), "ImageServicesProcs");

struct SPBasicSuite {
  SPErr (*AcquireSuite)(const char* name, int32_t version, const void** suite);  // 0x00
  SPErr (*ReleaseSuite)(const char* name, int32_t version);                      // 0x08
  SPErr (*IsEqual)(const char* token1, const char* token2);                      // 0x10
  SPErr (*AllocateBlock)(size_t size, void** block);                             // 0x18
  SPErr (*FreeBlock)(void* block);                                               // 0x20
  SPErr (*ReallocateBlock)(void* block, size_t newSize, void** newblock);        // 0x28
  SPErr (*Undefined)();                                                          // 0x30
};
static_assert(sizeof(SPBasicSuite) == filterhostByAddressSize(56, 28), "SPBasicSuite");

// The handle suite's record, 12 bytes (8 on 32-bit) without a gap: 'FOTO' marks a handle made by
// this host.
#pragma pack(push, 4)
struct HandleRecord {
  char* data;          // 0x00
  uint32_t signature;  // 0x08
};
#pragma pack(pop)
static_assert(sizeof(HandleRecord) == filterhostByAddressSize(12, 8), "HandleRecord size");
constexpr uint32_t handleSignature = 0x464F544F;  // 'FOTO'

#endif
