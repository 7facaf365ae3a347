// The requests a worker serves, each with the same engine the library runs in its own process:
// loading an instance, a run on an image in a shared section, a restore, an unload, an About box.
#ifndef FILTERHOST_WORKER_WORKERREQUESTS_H
#define FILTERHOST_WORKER_WORKERREQUESTS_H

#include <memory>

#include "isolation/portable/WorkerMessage.h"

namespace worker::workerrequests {

// One worker's instances and shared sections, which its requests find there.
class WorkerRequests {
 public:
  WorkerRequests();
  ~WorkerRequests();
  WorkerRequests(const WorkerRequests&) = delete;
  WorkerRequests& operator=(const WorkerRequests&) = delete;

  isolation::workermessage::Writer load(const isolation::workermessage::Message& request);
  isolation::workermessage::Writer run(const isolation::workermessage::Message& request);
  isolation::workermessage::Writer restore(const isolation::workermessage::Message& request);
  isolation::workermessage::Writer unload(const isolation::workermessage::Message& request);
  isolation::workermessage::Writer about(const isolation::workermessage::Message& request);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace worker::workerrequests

#endif
