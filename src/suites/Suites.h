// The constant, process-wide callback procedures and tables that every filter record points to.
// Each procedure is a noexcept trampoline: no C++ exception ever reaches plug-in code.
#ifndef FILTERHOST_SUITES_SUITES_H
#define FILTERHOST_SUITES_SUITES_H

#include <span>

#include "interface/ChannelPorts.h"
#include "interface/PluginTypes.h"
#include "interface/SuiteTypes.h"

namespace suites {

// Memory suites (BufferSuite.cpp, HandleSuite.cpp).
extern const BufferProcs bufferProcs;
extern const HandleProcs handleProcs;
// The buffer suite's free-space figure: available virtual address space, clamped to int32, never negative.
int32_t bufferSpace() noexcept;

// Colour chooser, pixel display and the inert services (ColorChooser.cpp, DisplayPixels.cpp,
// StubSuites.cpp).
Boolean testAbort() noexcept;
void progress(int32_t done, int32_t total) noexcept;
void hostProcedure(int16_t selector, intptr_t* data) noexcept;
void processEvent(void* event) noexcept;
OSErr colorServices(ColorServicesInfo* info) noexcept;
OSErr displayPixels(const PSPixelMap* source, const VRect* srcRect, int32_t dstRow, int32_t dstCol,
                    void* platformContext) noexcept;
extern const ResourceProcs resourceProcs;
extern const ImageServicesProcs imageServicesProcs;

// The basic suite and the suites it hands out (BasicSuite.cpp, HandleSuite.cpp, BufferSuite.cpp).
extern const SPBasicSuite basicSuite;
extern const HandleSuite1 handleSuite1;
extern const HandleSuite2 handleSuite2;
extern const BufferSuite1 bufferSuite1;
extern const UIHooksSuite1 uiHooksSuite1;        // UIHooksSuite.cpp
extern const ColorSpaceSuite1 colorSpaceSuite1;  // ColorSpaceSuite.cpp
extern const ErrorSuite1 errorSuite1;            // ErrorSuite.cpp

// The run's document by port (ChannelPortProcs.cpp): the record's table and the suite.
extern const ChannelPortProcs channelPortProcs;
extern const ChannelPortsSuite1 channelPortsSuite1;

// Scripting parameters and document properties (DescriptorSuite.cpp, PropertySuite.cpp).
extern const ReadDescriptorProcs readDescriptorProcs;
extern const WriteDescriptorProcs writeDescriptorProcs;
extern const PropertyProcs propertyProcs;
// A new handle of the handle suite holding a copy of bytes; null when memory is short.
Handle newHandleWith(std::span<const std::byte> bytes) noexcept;

}  // namespace suites

#endif
