// The requests a worker serves, each with the same engine the library runs in its own process:
// loading an instance, a run on an image in a shared section, a restore, an unload, an About box.
#ifndef FILTERHOST_WORKER_WORKERREQUESTS_H
#define FILTERHOST_WORKER_WORKERREQUESTS_H

#include "isolation/portable/WorkerMessage.h"

namespace workerrequests {

workermessage::Writer load(const workermessage::Message& request);
workermessage::Writer run(const workermessage::Message& request);
workermessage::Writer restore(const workermessage::Message& request);
workermessage::Writer unload(const workermessage::Message& request);
workermessage::Writer about(const workermessage::Message& request);

}  // namespace workerrequests

#endif
