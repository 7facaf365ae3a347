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
  statedocument::StateDocument document;
  presetjson::PresetError error;
  if (!presetjson::readPreset(text, &document, &error)) {
    if (error.line < 1 || error.column < 1 || error.message.empty()) std::abort();
    return 0;
  }
  int32_t blobSize = 0;
  unsigned char* blob = statedocument::writeDocument(document, &blobSize);
  if (blob == nullptr) std::abort();
  statedocument::StateDocument fromBlob;
  const auto fault =
      statedocument::readDocument(std::as_bytes(std::span(blob, static_cast<size_t>(blobSize))), &fromBlob);
  std::free(blob);
  if (fault != stateblob::BlobFault::none) std::abort();
  const std::string written = presetjson::writePreset(fromBlob);
  statedocument::StateDocument again;
  if (!presetjson::readPreset(written, &again, &error)) std::abort();
  if (presetjson::writePreset(again) != written) std::abort();
  return 0;
}
