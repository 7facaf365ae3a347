// The requests a worker serves, each with the same engine the library runs in its own process:
// loading an instance, a run on an image in a shared section, a restore, an unload, an About box.
#ifndef FILTERHOST_WORKER_WORKERREQUESTS_H
#define FILTERHOST_WORKER_WORKERREQUESTS_H

#include <memory>

#include "isolation/portable/WorkerMessage.h"

namespace workerrequests {

// One worker's instances and shared sections, which its requests find there.
class WorkerRequests {
 public:
  WorkerRequests();
  ~WorkerRequests();
  WorkerRequests(const WorkerRequests&) = delete;
  WorkerRequests& operator=(const WorkerRequests&) = delete;

  workermessage::Writer load(const workermessage::Message& request);
  workermessage::Writer run(const workermessage::Message& request);
  workermessage::Writer restore(const workermessage::Message& request);
  workermessage::Writer unload(const workermessage::Message& request);
  workermessage::Writer about(const workermessage::Message& request);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace workerrequests

#endif
