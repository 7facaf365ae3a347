// Fuzz entry for the saved-state blob reader, the extension and its descriptor included. Any bytes are read both as a
// blob of known extent and, copied into a block exactly as long as their totalSize claims, as a blob whose size only
// the blob tells (how setState receives it). Both must stay inside, agree, leave the fields
// alone on refusal, and an accepted blob must write back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "host/portable/StateBlob.h"

namespace {
void require(bool condition) {
  if (!condition) std::abort();
}

bool sameFields(const host::stateblob::StateFields& a, const host::stateblob::StateFields& b) {
  auto same = [](std::span<const std::byte> x, std::span<const std::byte> y) {
    return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size()) == 0);
  };
  return same(a.parameterBytes, b.parameterBytes) && same(a.modulePath, b.modulePath) &&
         same(a.filterName, b.filterName) && a.savedInstanceId == b.savedInstanceId &&
         a.hasDescriptor == b.hasDescriptor && same(a.descriptor, b.descriptor) && a.parameterKind == b.parameterKind;
}

bool within(std::span<const std::byte> view, const std::byte* begin, size_t size) {
  return view.empty() || (view.data() >= begin && view.data() + view.size() <= begin + size);
}

// The fields a refused read must leave as they were.
const std::byte sentinelBytes[1] = {std::byte{0x5A}};
host::stateblob::StateFields sentinel() {
  return {std::span(sentinelBytes), std::span(sentinelBytes), std::span(sentinelBytes), -77, true,
          std::span(sentinelBytes)};
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto bytes = std::as_bytes(std::span(data, size));
  host::stateblob::StateFields fields = sentinel();
  const host::stateblob::BlobFault fault = host::stateblob::readBlob(bytes, &fields);
  if (fault != host::stateblob::BlobFault::none) {
    require(sameFields(fields, sentinel()));
  } else {
    require(within(fields.parameterBytes, bytes.data(), size));
    require(within(fields.modulePath, bytes.data(), size));
    require(within(fields.filterName, bytes.data(), size) && !fields.filterName.empty());
    require(fields.filterName.back() == std::byte{0});
    require(fields.filterName.size() <= static_cast<size_t>(host::stateblob::maxNameLength));
    require(within(fields.descriptor, bytes.data(), size));
    require(fields.hasDescriptor || fields.descriptor.empty());
  }

  // The same bytes, cut or padded to the length their totalSize claims, read through the
  // pointer alone. Lengths beyond a sane blob are not worth a block of that size.
  if (size >= 4) {
    int32_t claimed = 0;
    std::memcpy(&claimed, data, 4);
    if (claimed >= 4 && claimed <= 1 << 16) {
      std::vector<unsigned char> exact(static_cast<size_t>(claimed), 0);
      std::memcpy(exact.data(), data, size < exact.size() ? size : exact.size());
      auto* block = static_cast<unsigned char*>(std::malloc(exact.size()));  // no slack for ASan
      std::memcpy(block, exact.data(), exact.size());
      host::stateblob::StateFields fromPointer = sentinel();
      const host::stateblob::BlobFault pointerFault = host::stateblob::readBlob(block, &fromPointer);
      host::stateblob::StateFields fromSpan = sentinel();
      const host::stateblob::BlobFault spanFault =
          host::stateblob::readBlob(std::as_bytes(std::span(exact)), &fromSpan);
      require(pointerFault == spanFault);
      if (pointerFault == host::stateblob::BlobFault::none) {
        require(within(fromPointer.filterName, reinterpret_cast<std::byte*>(block), exact.size()));
        require(within(fromPointer.descriptor, reinterpret_cast<std::byte*>(block), exact.size()));
        require(fromPointer.hasDescriptor == fromSpan.hasDescriptor);
      }
      std::free(block);
    }
  }

  if (fault != host::stateblob::BlobFault::none) return 0;
  int32_t written = 0;
  unsigned char* blob = host::stateblob::writeBlob(fields, &written);
  if (blob == nullptr) return 0;  // a foreign blob whose path lacks its zero byte
  require(written > 0 && static_cast<size_t>(written) <= size);
  require(std::memcmp(blob, data, static_cast<size_t>(written)) == 0);
  std::free(blob);
  return 0;
}
