// Fuzz entry for the preset reader: presets are texts that users write and scripts make. Any
// text it accepts must become a blob the blob reader takes back, and written again as a preset
// and read back, the same document (the writer's output is a fixed point).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/portable/PresetJson.h"
#include "host/portable/StateDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  host::statedocument::StateDocument document;
  host::presetjson::PresetError error;
  if (!host::presetjson::readPreset(text, &document, &error)) {
    if (error.line < 1 || error.column < 1 || error.message.empty()) std::abort();
    return 0;
  }
  int32_t blobSize = 0;
  unsigned char* blob = host::statedocument::writeDocument(document, &blobSize);
  if (blob == nullptr) std::abort();
  host::statedocument::StateDocument fromBlob;
  const auto fault =
      host::statedocument::readDocument(std::as_bytes(std::span(blob, static_cast<size_t>(blobSize))), &fromBlob);
  std::free(blob);
  if (fault != host::stateblob::BlobFault::none) std::abort();
  const std::string written = host::presetjson::writePreset(fromBlob);
  host::statedocument::StateDocument again;
  if (!host::presetjson::readPreset(written, &again, &error)) std::abort();
  if (host::presetjson::writePreset(again) != written) std::abort();
  return 0;
}
