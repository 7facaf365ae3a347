// Fuzz entry for the worker message reader: any bytes as a header followed by a payload. The
// reader must stay inside them, and whatever it accepts must write back to a message that reads
// the same: a field, and a reply's whole outcome.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "isolation/portable/WorkerMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  if (bytes.size() >= isolation::workermessage::headerSize)
    (void)isolation::workermessage::readHeader(bytes.first(isolation::workermessage::headerSize));
  isolation::workermessage::Message message;
  if (!message.parse(bytes)) return 0;
  if (const auto rows = message.integer(isolation::workermessage::Field::rows)) {
    isolation::workermessage::Writer writer(isolation::workermessage::Type::reply);
    writer.integer(isolation::workermessage::Field::rows, *rows);
    const auto written = writer.finish();
    isolation::workermessage::Message again;
    if (!again.parse(std::span(written).subspan(isolation::workermessage::headerSize)) ||
        again.integer(isolation::workermessage::Field::rows) != rows) {
      std::abort();
    }
  }
  const RunOutcome outcome = isolation::workermessage::readOutcome(message);
  isolation::workermessage::Writer writer(isolation::workermessage::Type::reply);
  isolation::workermessage::writeOutcome(writer, outcome);
  const auto written = writer.finish();
  isolation::workermessage::Message again;
  if (!again.parse(std::span(written).subspan(isolation::workermessage::headerSize))) std::abort();
  const RunOutcome read = isolation::workermessage::readOutcome(again);
  // A fault's details travel only with a fault; everything else travels always.
  const bool faultKept =
      outcome.kind != RunKind::faulted ||
      (read.fault.code == outcome.fault.code && read.fault.address == outcome.fault.address &&
       read.fault.parameters == outcome.fault.parameters && read.fault.module == outcome.fault.module &&
       read.fault.pluginFile == outcome.fault.pluginFile &&
       (outcome.fault.module.empty() || read.fault.offset == outcome.fault.offset));
  if (read.kind != outcome.kind || read.selector != outcome.selector || read.pluginError != outcome.pluginError ||
      read.detail != outcome.detail || !faultKept) {
    std::abort();
  }
  return 0;
}
