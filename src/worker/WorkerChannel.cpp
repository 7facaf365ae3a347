// Whole messages over the worker's synchronous pipe handle.
#include "worker/WorkerChannel.h"

namespace {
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

bool WorkerChannel::receive(workermessage::Header* header, std::vector<std::byte>* payload) {
  std::byte head[workermessage::headerSize];
  if (!readExactly(pipe_, head, sizeof head)) return false;
  const auto parsed = workermessage::readHeader(head);
  if (!parsed) return false;
  payload->resize(parsed->payloadSize);
  if (!readExactly(pipe_, payload->data(), payload->size())) return false;
  *header = *parsed;
  return true;
}

bool WorkerChannel::send(const workermessage::Writer& message) {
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
