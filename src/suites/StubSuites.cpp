// The inert callbacks: a host that ignores events, holds no resources, and offers no image
// services and no suite lookup.
#include <cstddef>

#include "suites/Suites.h"

namespace suites {
namespace {

int16_t countResources(ResType /*type*/) noexcept { return 0; }
Handle getResource(ResType /*type*/, int16_t /*index*/) noexcept { return nullptr; }
void deleteResource(ResType /*type*/, int16_t /*index*/) noexcept {}
// Accepted and forgotten: nothing is stored, so a later count still gives 0.
OSErr addResource(ResType /*type*/, Handle /*data*/) noexcept { return noErr; }

// Every image service answers success and leaves the destination plane untouched.
OSErr interpolate(void* /*source*/, void* /*destination*/, Rect* /*area*/, Fixed* /*coords*/,
                  int16_t /*method*/) noexcept {
  return noErr;
}

// The basic suite finds no suite and manages no blocks: every procedure answers '!IMP' and
// writes through none of its out pointers.
SPErr acquireSuite(const char*, int32_t, const void**) noexcept { return kSPUnimplementedError; }
SPErr releaseSuite(const char*, int32_t) noexcept { return kSPUnimplementedError; }
SPErr isEqual(const char*, const char*) noexcept { return kSPUnimplementedError; }
SPErr allocateBlock(size_t, void**) noexcept { return kSPUnimplementedError; }
SPErr freeBlock(void*) noexcept { return kSPUnimplementedError; }
SPErr reallocateBlock(void*, size_t, void**) noexcept { return kSPUnimplementedError; }
SPErr undefined() noexcept { return kSPUnimplementedError; }

}  // namespace

void hostProcedure(int16_t /*selector*/, intptr_t* /*data*/) noexcept {}
void processEvent(void* /*event*/) noexcept {}

const ResourceProcs resourceProcs = {
    3,  // resourceProcsVersion
    4,  // numResourceProcs
    countResources, getResource, deleteResource, addResource,
};

const ImageServicesProcs imageServicesProcs = {
    1,  // imageServicesProcsVersion
    4,  // numImageServicesProcs
    interpolate, interpolate, interpolate, interpolate,
};

const SPBasicSuite basicSuite = {
    acquireSuite, releaseSuite, isEqual, allocateBlock, freeBlock, reallocateBlock, undefined,
};

}  // namespace suites
