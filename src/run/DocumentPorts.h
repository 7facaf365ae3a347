// The readable document of one run: the description that the record's documentInfo points to,
// its channel descriptions, and the ports they name. The ports are the addresses of the entries
// of ports[], so a port handed back is found by its place in the array of the run in progress:
// one from an earlier run, from another table or made up is refused without being read.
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

  // The entry a port names, or null when it names none of this document's live ports.
  ChannelPort* find(const void* port) {
    const auto address = reinterpret_cast<uintptr_t>(port);
    const auto first = reinterpret_cast<uintptr_t>(&ports[0]);
    if (address < first || address >= first + sizeof ports || (address - first) % sizeof(ChannelPort) != 0)
      return nullptr;
    ChannelPort* entry = &ports[(address - first) / sizeof(ChannelPort)];
    return entry->kind == ChannelPort::Kind::none ? nullptr : entry;
  }
};

#endif
