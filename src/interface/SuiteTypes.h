// The suites a plug-in acquires by name and version through the basic suite (sSPBasic), as a
// plug-in of the build's address size sees them: tables of procedure addresses with no header,
// natural alignment. Offset comments are the 64-bit ones; the checks below hold for both sizes.
//
// Verified with Filter Foundry 1.7 (64-bit module): it calls AcquireSuite (basic suite +0x00)
// with "Photoshop Handle Suite for Plug-ins" and version 2, then version 1, takes a zero result
// with a non-null suite as success, and then uses the suite only when its address differs from
// the record's handleProcs; it disposes of handles through suite +0x08 and calls ReleaseSuite
// (+0x08) with the same name and version after each use. It names "Photoshop Buffer Suite for
// Plug-ins" likewise. Counted per suite over its runs (the module and standalone filters made
// with it), every release follows its own acquire and none comes twice, so the basic suite may
// refuse a release that no acquire matches.
#ifndef FILTERHOST_INTERFACE_SUITETYPES_H
#define FILTERHOST_INTERFACE_SUITETYPES_H

#include <cstddef>
#include <cstdint>

#include "interface/PluginTypes.h"

// The basic suite's error codes: four-character codes, no error 0.
constexpr SPErr kSPNoError = 0;
constexpr SPErr kSPSuiteNotFoundError = 0x53214664;  // 'S!Fd': no suite of that name and version
constexpr SPErr kSPBadParameterError = 0x5061726D;   // 'Parm'
constexpr SPErr kSPOutOfMemoryError = -108;

inline constexpr const char* handleSuiteName = "Photoshop Handle Suite for Plug-ins";
inline constexpr const char* bufferSuiteName = "Photoshop Buffer Suite for Plug-ins";

// Handle suite, version 1: the record's handles under other procedures. SetLock gives the data
// address (null for a handle that is not the host's) and the previous lock state.
using SetHandleLockProc = void (*)(Handle handle, Boolean lock, Ptr* address, Boolean* oldLock);
struct HandleSuite1 {
  Handle (*newHandle)(int32_t size);                 // 0x00
  void (*disposeHandle)(Handle handle);              // 0x08
  SetHandleLockProc setLock;                         // 0x10
  int32_t (*getSize)(Handle handle);                 // 0x18
  OSErr (*setSize)(Handle handle, int32_t newSize);  // 0x20
  void (*recoverSpace)(int32_t size);                // 0x28
};
static_assert(offsetof(HandleSuite1, disposeHandle) == sizeof(void*) &&
                  sizeof(HandleSuite1) == filterhostByAddressSize(48, 24),
              "HandleSuite1");

// Version 2 inserts the disposal of handles made elsewhere after Dispose.
struct HandleSuite2 {
  Handle (*newHandle)(int32_t size);                 // 0x00
  void (*disposeHandle)(Handle handle);              // 0x08
  void (*disposeRegularHandle)(Handle handle);       // 0x10
  SetHandleLockProc setLock;                         // 0x18
  int32_t (*getSize)(Handle handle);                 // 0x20
  OSErr (*setSize)(Handle handle, int32_t newSize);  // 0x28
  void (*recoverSpace)(int32_t size);                // 0x30
};
static_assert(offsetof(HandleSuite2, setLock) == filterhostByAddressSize(0x18, 0x0C) &&
                  sizeof(HandleSuite2) == filterhostByAddressSize(56, 28),
              "HandleSuite2");

// Buffer suite, version 1: New grants at most *requestedSize and at least minimumSize bytes and
// writes the size it granted; Dispose frees the buffer and clears the caller's pointer.
struct BufferSuite1 {
  Ptr (*newBuffer)(uint32_t* requestedSize, uint32_t minimumSize);  // 0x00
  void (*disposeBuffer)(Ptr* buffer);                               // 0x08
  uint32_t (*getSize)(Ptr buffer);                                  // 0x10
  uint32_t (*getSpace)();                                           // 0x18
};
static_assert(offsetof(BufferSuite1, getSize) == 2 * sizeof(void*) &&
                  sizeof(BufferSuite1) == filterhostByAddressSize(32, 16),
              "BufferSuite1");

// UI hooks suite, version 1: the record's event, display, progress and abort procedures, the
// window the plug-in's windows belong to, the cursor, a tick count, and the plug-in's name.
inline constexpr const char* uiHooksSuiteName = "Photoshop UIHooks Suite for Plug-ins";
struct UIHooksSuite1 {
  ProcessEventProc processEvent;                         // 0x00
  DisplayPixelsProc displayPixels;                       // 0x08
  ProgressProc progressBar;                              // 0x10
  TestAbortProc testAbort;                               // 0x18
  intptr_t (*mainAppWindow)();                           // 0x20: the window as an address-sized integer
  SPErr (*setCursor)(void* cursor);                      // 0x28
  uint32_t (*tickCount)();                               // 0x30: sixtieths of a second
  SPErr (*getPluginName)(void* plugInRef, void** name);  // 0x38: the name as a string-suite handle
};
static_assert(offsetof(UIHooksSuite1, mainAppWindow) == 4 * sizeof(void*) &&
                  sizeof(UIHooksSuite1) == filterhostByAddressSize(64, 32),
              "UIHooksSuite1");

// Colour space suite, version 1: colours held by the host (an opaque ColorID), and conversions
// between the spaces of src/suites/ColourConversion.h (numbered as the colour services number
// them). Components are four 8-bit (Color8) or 16-bit (Color16) values in the space's order.
inline constexpr const char* colorSpaceSuiteName = "Photoshop ColorSpace Suite for Plug-ins";
using ColorID = void*;
using ColorSpace = int16_t;
using Color8 = uint8_t[4];
using Color16 = uint16_t[4];
struct CS_XYZ {
  uint16_t x, y, z;  // 0..65535 for 0..1 of the D50 white's scale
};
struct ColorSpaceSuite1 {
  SPErr (*make)(ColorID* colour);                                                                              // 0x00
  SPErr (*deleteColour)(ColorID* colour);                                                                      // 0x08
  SPErr (*stuffComponents)(ColorID colour, ColorSpace space, uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3);  // 0x10
  SPErr (*extractComponents)(ColorID colour, ColorSpace space, uint8_t* c0, uint8_t* c1, uint8_t* c2, uint8_t* c3,
                             Boolean* inGamut);                                            // 0x18
  SPErr (*stuffXYZ)(ColorID colour, CS_XYZ xyz);                                           // 0x20
  SPErr (*extractXYZ)(ColorID colour, CS_XYZ* xyz);                                        // 0x28
  SPErr (*convert8)(ColorSpace from, ColorSpace to, Color8* colours, int16_t count);       // 0x30
  SPErr (*convert16)(ColorSpace from, ColorSpace to, Color16* colours, int16_t count);     // 0x38
  SPErr (*getNativeSpace)(ColorID colour, ColorSpace* space);                              // 0x40
  SPErr (*isBookColor)(ColorID colour, Boolean* isBook);                                   // 0x48
  SPErr (*extractColorName)(ColorID colour, void** name);                                  // 0x50
  SPErr (*pickColor)(ColorID* colour, const void* prompt);                                 // 0x58
  SPErr (*convert8to16)(Color8* in, Color16* out, int16_t count);                          // 0x60
  SPErr (*convert16to8)(Color16* in, Color8* out, int16_t count);                          // 0x68
  SPErr (*convertToMonitorRGB)(ColorSpace from, void* in, uint16_t* out, uint32_t count);  // 0x70
};
static_assert(offsetof(ColorSpaceSuite1, convert8) == 6 * sizeof(void*) &&
                  sizeof(ColorSpaceSuite1) == filterhostByAddressSize(120, 60),
              "ColorSpaceSuite1");

// Error suite, version 1: the text of the plug-in's failure, which the host reports with the
// code the plug-in then returns (errReportString, or any other error); a success leaves it
// unreported. Each procedure writes the record's error text, cut to 255 characters, and gives
// kSPBadParameterError for a null text or outside a run. Name, order and arguments are those of
// the interface's public descriptions: none of the 33 published modules in the peers folder
// names this suite (the text is in none of them, 32- or 64-bit), so no real plug-in has judged it.
inline constexpr const char* errorSuiteName = "Photoshop Error Suite for Plug-ins";
struct ErrorSuite1 {
  SPErr (*setErrorFromPString)(const unsigned char* text);  // 0x00: a length byte, then the characters
  SPErr (*setErrorFromCString)(const char* text);           // 0x08: zero-terminated
  SPErr (*setErrorFromZString)(const void* text);           // 0x10: a string-suite string
};
static_assert(offsetof(ErrorSuite1, setErrorFromCString) == sizeof(void*) &&
                  sizeof(ErrorSuite1) == filterhostByAddressSize(24, 12),
              "ErrorSuite1");

#endif
