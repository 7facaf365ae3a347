// The inert callbacks: a host that ignores events, holds no resources, and offers no image
// services.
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

}  // namespace

void hostProcedure(int16_t /*selector*/, intptr_t* /*data*/) noexcept {}
void processEvent(void* /*event*/) noexcept {}

const ResourceProcs resourceProcs = {
    3,  // resourceProcsVersion
    4,  // numResourceProcs
    countResources,
    getResource,
    deleteResource,
    addResource,
};

const ImageServicesProcs imageServicesProcs = {
    1,  // imageServicesProcsVersion
    4,  // numImageServicesProcs
    interpolate, interpolate, interpolate, interpolate,
};

}  // namespace suites
