// Whole messages over the worker's synchronous pipe handle.
#include "worker/WorkerChannel.h"

namespace {
constexpr size_t firstReadBytes = 4096;

bool readExactly(HANDLE pipe, std::byte* into, size_t size) {
  while (size > 0) {
    DWORD got = 0;
    const DWORD want = size > 0x100000 ? 0x100000 : static_cast<DWORD>(size);
    if (!ReadFile(pipe, into, want, &got, nullptr) || got == 0) return false;
    into += got;
    size -= got;
  }
  return true;
}
}  // namespace

bool WorkerChannel::receive(isolation::workermessage::Header* header, std::vector<std::byte>* payload) {
  // A request that fits comes in one read (each read is a round trip to the platform; a
  // byte-mode pipe hands over what it holds up to the size asked).
  payload->resize(firstReadBytes);
  size_t got = 0;
  while (got < isolation::workermessage::headerSize) {
    DWORD more = 0;
    if (!ReadFile(pipe_, payload->data() + got, static_cast<DWORD>(payload->size() - got), &more, nullptr) ||
        more == 0) {
      return false;
    }
    got += more;
  }
  const auto parsed = isolation::workermessage::readHeader(
      std::span<const std::byte>(payload->data(), isolation::workermessage::headerSize));
  if (!parsed) return false;
  const size_t total = isolation::workermessage::headerSize + parsed->payloadSize;
  if (got > total) return false;  // the library sends one request at a time
  payload->resize(total);
  if (!readExactly(pipe_, payload->data() + got, total - got)) return false;
  payload->erase(payload->begin(), payload->begin() + isolation::workermessage::headerSize);
  *header = *parsed;
  return true;
}

bool WorkerChannel::receiveExactly(isolation::workermessage::Header* header, std::vector<std::byte>* payload) {
  std::byte head[isolation::workermessage::headerSize];
  if (!readExactly(pipe_, head, sizeof head)) return false;
  const auto parsed = isolation::workermessage::readHeader(std::span<const std::byte>(head, sizeof head));
  if (!parsed) return false;
  payload->resize(parsed->payloadSize);
  if (!readExactly(pipe_, payload->data(), payload->size())) return false;
  *header = *parsed;
  return true;
}

bool WorkerChannel::send(const isolation::workermessage::Writer& message) {
  const std::vector<std::byte> bytes = message.finish();
  if (bytes.empty()) return false;
  const std::byte* at = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    DWORD wrote = 0;
    const DWORD chunk = left > 0x100000 ? 0x100000 : static_cast<DWORD>(left);
    if (!WriteFile(pipe_, at, chunk, &wrote, nullptr) || wrote == 0) return false;
    at += wrote;
    left -= wrote;
  }
  return true;
}
