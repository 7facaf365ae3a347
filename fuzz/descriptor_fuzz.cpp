// Fuzz entry for the descriptor reader: descriptors come from plug-ins' handles and from saved
// states. Any bytes it accepts must encode back to exactly the same bytes.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "suites/portable/DescriptorFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto bytes = std::as_bytes(std::span(data, size));
  const auto decoded = suites::descriptorformat::decode(bytes);
  if (decoded.has_value() != suites::descriptorformat::isWellFormed(bytes)) std::abort();
  if (!decoded) return 0;
  const auto encoded = suites::descriptorformat::encode(*decoded);
  if (!encoded || encoded->size() != size || !std::equal(encoded->begin(), encoded->end(), bytes.begin())) {
    std::abort();
  }
  return 0;
}
