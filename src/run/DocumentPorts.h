// The readable document of one run: the description that the record's documentInfo points to,
// its channel descriptions, and the ports they name. A port is a token, never an address: the
// run's number and the entry's index in ports[], so a port handed back is decoded without being
// read through, and one from an earlier run, from another table or made up is refused.
#ifndef FILTERHOST_RUN_DOCUMENTPORTS_H
#define FILTERHOST_RUN_DOCUMENTPORTS_H

#include <cstdint>

#include "interface/ChannelPorts.h"

struct ChannelPort {
  enum class Kind : uint8_t {
    none,         // not offered in this run
    source,       // a plane of the image as the run found it, read only
    destination,  // a plane of the output copy, written by writeBasePixels, read through its read port
    selection,    // the application's selection mask, read only
  };
  Kind kind = Kind::none;
  // The plane in the plug-in's form: the colour planes, then transparency (a source port reads
  // the image's transparency also where the plug-in does not filter it).
  int plane = 0;
};

struct DocumentPorts {
  static constexpr int maxPlanes = 4;  // three colours and transparency
  // Source planes 0..3, destination planes 4..7, the selection 8.
  static constexpr int destinationBase = maxPlanes;
  static constexpr int selectionPort = 2 * maxPlanes;
  ChannelPort ports[2 * maxPlanes + 1];
  ReadImageDocumentDesc document = {};
  ReadChannelDesc composite[3] = {};
  ReadChannelDesc transparency = {};
  ReadChannelDesc selection = {};

  // The run's number among the documents this process made (1 and up; 0: no document).
  uint32_t generation = 0;

  // The token of entry index: a tag bit, the run's number (27 bits) and the index (4 bits),
  // the same on both address sizes.
  void* token(int index) const {
    const uint32_t value = 0x80000000u | (generation & 0x07FFFFFFu) << 4 | static_cast<uint32_t>(index);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
  }
  // The entry a port names, or null when it names none of this document's live ports.
  ChannelPort* find(const void* port) {
    const auto value = reinterpret_cast<uintptr_t>(port);
    const auto index = static_cast<int>(value & 0xF);
    if (generation == 0 || index >= static_cast<int>(sizeof ports / sizeof ports[0]) || port != token(index))
      return nullptr;
    ChannelPort* entry = &ports[index];
    return entry->kind == ChannelPort::Kind::none ? nullptr : entry;
  }
};

#endif
