// The worker's end of its pipe to the library: blocking reads and writes of whole messages.
#ifndef FILTERHOST_WORKER_WORKERCHANNEL_H
#define FILTERHOST_WORKER_WORKERCHANNEL_H

#include <windows.h>

#include <cstddef>
#include <vector>

#include "isolation/portable/WorkerMessage.h"

class WorkerChannel {
 public:
  explicit WorkerChannel(HANDLE pipe) : pipe_(pipe) {}

  // The next request, its payload in *payload; false when the pipe broke (the library is gone
  // or gave up on this worker) or the bytes are not a message.
  bool receive(isolation::workermessage::Header* header, std::vector<std::byte>* payload);
  // The same, reading no byte past the message: for the welcome, which the first request may
  // follow at once.
  bool receiveExactly(isolation::workermessage::Header* header, std::vector<std::byte>* payload);
  bool send(const isolation::workermessage::Writer& message);

 private:
  HANDLE pipe_;
};

#endif
