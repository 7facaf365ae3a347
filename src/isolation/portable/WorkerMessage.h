// The messages between the library and its worker processes: a fixed header (magic, protocol
// version, message type, payload size) and a payload of tagged fields. Both ends are built from
// these sources; the reader treats every byte as untrusted all the same.
#ifndef FILTERHOST_ISOLATION_WORKERMESSAGE_H
#define FILTERHOST_ISOLATION_WORKERMESSAGE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "run/portable/RunOutcome.h"

namespace isolation::workermessage {

inline constexpr uint32_t headerMagic = 0x31574846;  // "FHW1" in file order
// Goes up whenever a message or field changes meaning; both ends must agree (see hello).
inline constexpr uint16_t protocolVersion = 5;
inline constexpr size_t headerSize = 12;
// Parameter blocks travel in messages (up to the blob's 64 MB) and so do texts; images do not.
inline constexpr uint32_t maxPayloadSize = 65 * 1024 * 1024;

enum class Type : uint16_t {
  hello = 1,    // worker -> library, first: its protocol version, address size, process id, secret
  load = 2,     // load a module's entry point as a new instance
  run = 3,      // apply an instance to the image in a shared section
  restore = 4,  // give an instance the settings of a saved state, for its next run to replay
  unload = 5,   // release an instance's module
  reply = 6,    // worker -> library, the answer to the request before it
  welcome = 7,  // library -> worker, after hello: the secret, before any request is believed
  about = 8,    // show a module's About box (no instance: the module is loaded for the call)
};

// Field tags. A reader ignores tags it does not know, so a field may be added without a new
// protocol version as long as its absence means what it meant before.
enum class Field : uint32_t {
  protocol = 1,              // integer, hello
  addressBits = 2,           // integer, hello: 32 or 64
  processId = 3,             // integer, hello
  secret = 4,                // bytes, hello and welcome: the 16 random bytes the library gave the worker
  modulePath = 10,           // text, load
  entryPoint = 11,           // text, load
  filterName = 12,           // text, load
  instance = 13,             // integer, the worker's instance number (load reply, run, restore, unload)
  modes = 14,                // integer, load: the image modes the module declares (absent: 8-bit RGB)
  straightFilterCases = 15,  // integer, load: the filter cases given straight data (absent: the default)
  noCopyCases = 16,          // integer, load: the filter cases that copy no source (absent: none)
  refusedCases = 17,         // integer, load: the filter cases that cannot be filtered (absent: none)
  rows = 20,                 // integer, run
  columns = 21,              // integer, run
  byteCount = 22,            // integer, run
  section = 23,              // integer, run: the image section's handle, already in the worker
  ownerWindow = 24,          // integer, run and restore: the application's window for dialogs
  controlSection = 25,       // integer, run: the shared WorkerControl block's section, already in the worker
  // run: the image in the section is in this layout and depth, its rows packed top first (both
  // needed); with maskOffset, the selection follows at that offset, a byte a pixel.
  layout = 26,
  bitsPerChannel = 27,
  maskOffset = 28,
  // run: the section goes on past the image with room for the run's output copy, from this
  // offset to its end (absent: the worker keeps the copy in its own memory)
  outputOffset = 29,
  outputBytes = 38,       // integer, run: the size of that room
  centreColour = 39,      // integer, run: the image's centre pixel as the plug-in's form gives it, 0xRRGGBB
  status = 30,            // integer, every reply: what the request came to, a RunKind
  selector = 31,          // integer, run reply: the selector that failed
  pluginError = 32,       // integer, run reply: the code the plug-in returned
  exceptionCode = 33,     // integer, run and restore reply: the code of a fault in the plug-in
  faultAddress = 34,      // integer, run and restore reply
  faultOffset = 35,       // integer, run and restore reply: the address less its module's base
  faultModule = 36,       // text, run and restore reply: file name of the module at the address
  resultOffset = 37,      // integer, run reply: where in the section the result is (absent: at 0)
  parameterBytes = 40,    // bytes: the instance's parameter block (restore request, replies)
  parameterState = 41,    // integer, replies: 1 the block is in parameterBytes, 0 none, -1 unreadable
  errorText = 42,         // text, run reply: the plug-in's own message, when it gave one
  descriptor = 43,        // bytes, in the host's descriptor format: the scripting parameters to play
                          // back (run, restore), or those the plug-in left (replies with
                          // parameterState); absent: none
  playInfo = 44,          // integer, run: how the descriptor is played back (1 shows the dialog)
  faultParameters = 45,   // bytes, run and restore reply: the exception's parameters, 8 bytes each,
                          // little-endian (an access violation's kind of access and address)
  damaged = 47,           // integer, load and unload reply: 1 when the module's code crashed while it
                          // loaded or was released; the worker is ended after the answer
  foregroundColour = 49,  // integer, run: 0xRRGGBB the application chose (absent: the default)
  backgroundColour = 50,  // integer, run: likewise
  parameterKind = 48,     // integer, restore request and replies with parameterState 1: the block's
                          // kind (suites::parameterblock::Kind); absent: a handle of the host's suite
  aboutShown = 51,        // integer, about reply: 1 when the plug-in opened a window, 0 when none
  silenceLimit = 52,      // integer, run: the milliseconds without a sign of life after which the
                          // library ends the worker; the worker then counts a window of the
                          // plug-in's own that shows (its dialog) as one (absent: no limit)
  pluginFile = 46,        // text, run and restore reply: the plug-in's module file name, when the
                          // fault lies outside it (a raised exception, a fault in a system module)
};

struct Header {
  Type type = Type::reply;
  uint32_t payloadSize = 0;
};

// Writes one message: fields in the order they are put, then finish() prepends the header.
class Writer {
 public:
  explicit Writer(Type type) : type_(type) {}
  Writer& integer(Field tag, int64_t value);
  Writer& bytes(Field tag, std::span<const std::byte> value);
  Writer& text(Field tag, std::string_view value);
  // The header and the payload; empty when the payload is above maxPayloadSize.
  std::vector<std::byte> finish() const;

 private:
  Type type_;
  std::vector<std::byte> payload_;
};

// Reads the 12 header bytes: nothing for a wrong magic or version, an unknown type or a payload
// above maxPayloadSize.
std::optional<Header> readHeader(std::span<const std::byte> bytes);

// A payload split into its fields; the views point into the payload the caller keeps.
class Message {
 public:
  // Fails (and the message stays empty) for a field that runs past the end, a repeated tag, or an
  // integer field whose length is not 8.
  bool parse(std::span<const std::byte> payload);

  std::optional<int64_t> integer(Field tag) const;
  std::optional<std::span<const std::byte>> bytes(Field tag) const;
  std::optional<std::string> text(Field tag) const;

 private:
  struct Entry {
    uint32_t tag;
    std::span<const std::byte> value;
  };
  const Entry* find(Field tag) const;
  std::vector<Entry> entries_;
};

// A reply's outcome, field for field: the status, the selector and the plug-in's code, a fault's
// details, and the plug-in's message. Reading gives malformed for a missing or unknown status.
void writeOutcome(Writer& out, const RunOutcome& outcome);
RunOutcome readOutcome(const Message& reply);

}  // namespace isolation::workermessage

#endif
