// The plug-in owns a descriptor it has read (it disposes of it when it closes its reader, and
// clears the field); one it writes becomes the host's when it stores the handle in the field.
#include "engine/DescriptorExchange.h"

#include <new>

#include "suites/ParameterBlock.h"
#include "suites/portable/DescriptorFormat.h"
#include "suites/Suites.h"

namespace engine::descriptors {

void beginRun(FilterInstance& instance) noexcept {
  PIDescriptorParameters& block = instance.descriptorBlock;
  block.descriptorParametersVersion = 0;
  block.playInfo = instance.playInfo;
  block.recordInfo = 0;
  block.writeDescriptorProcs = &suites::writeDescriptorProcs;
  block.readDescriptorProcs = &suites::readDescriptorProcs;
  block.descriptor = instance.hasDescriptor ? suites::newHandleWith(instance.descriptor) : nullptr;
  instance.descriptorGiven = block.descriptor;
  instance.record.descriptorParameters = &block;
}

void collect(FilterInstance& instance) noexcept {
  PIDescriptorParameters& block = instance.descriptorBlock;
  const Handle left = block.descriptor;
  if (left == instance.descriptorGiven) return;
  // The plug-in replaced or cleared the handle it was given: that one is its own business now.
  instance.descriptorGiven = nullptr;
  if (left == nullptr) return;
  block.descriptor = nullptr;
  const int32_t size = suites::parameterblock::sizeOf(left);
  if (size <= 0) return;  // not a handle this host made: nothing of it can be read or freed
  try {
    std::vector<std::byte> bytes(static_cast<size_t>(size));
    if (suites::parameterblock::copyOut(left, bytes.data(), size) == size &&
        suites::descriptorformat::isWellFormed(bytes)) {
      instance.descriptor = std::move(bytes);
      instance.hasDescriptor = true;
    }
  } catch (const std::bad_alloc&) {
    // Short of memory the previous descriptor stays.
  }
  suites::handleProcs.disposeProc(left);
}

void endRun(FilterInstance& instance) noexcept {
  PIDescriptorParameters& block = instance.descriptorBlock;
  if (instance.descriptorGiven != nullptr && block.descriptor == instance.descriptorGiven) {
    suites::handleProcs.disposeProc(instance.descriptorGiven);
    block.descriptor = nullptr;
  }
  instance.descriptorGiven = nullptr;
  instance.playInfo = plugInDialogDontDisplay;
}

}  // namespace engine::descriptors
