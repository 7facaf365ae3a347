// One worker process of one address size, as the library sees it: started on demand, tied to the
// library's process by a job object, spoken to over a private pipe whose ends both sides check. A worker that crashes,
// exits or does not answer in time is ended and forgotten; the next call starts a fresh one.
#ifndef FILTERHOST_ISOLATION_WORKERPROCESS_H
#define FILTERHOST_ISOLATION_WORKERPROCESS_H

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "isolation/SharedImage.h"
#include "isolation/WorkerControl.h"
#include "isolation/portable/WorkerMessage.h"
#include "support/Win32Handles.h"

// Why a call to a worker got no answer. Every value but none means the worker is gone.
enum class WorkerFailure {
  none,
  unavailable,  // the worker executable is missing or could not be started
  crashed,      // the worker ended with an exception code (exitCode)
  exited,       // the worker ended its process with exitCode
  timedOut,     // no answer within the timeout; the worker was ended
  silent,       // no sign of life from the plug-in within the timeout (WorkerWait::signs); ended
  broken,       // the worker answered with bytes that are not a message, or the pipe broke
  busy,         // a call to this worker is already waiting (a window procedure called back in)
};

struct WorkerCall {
  WorkerFailure failure = WorkerFailure::none;
  DWORD exitCode = 0;              // crashed, exited
  std::vector<std::byte> payload;  // the reply's bytes; reply points into them
  isolation::workermessage::Message reply;
};

// What a call does on the calling thread besides waiting: sent once the request is written and
// before the reply is awaited, tick about every tickMs while it waits. Either may be null.
// With signs, the call's timeout counts silence, as a run's watchdog does in process: the worker
// is ended only once the count has not moved for the timeout since sent.
struct WorkerWait {
  static constexpr DWORD tickMs = 33;
  void (*sent)(void* context) = nullptr;
  void (*tick)(void* context) = nullptr;
  void* context = nullptr;
  const std::atomic<uint32_t>* signs = nullptr;
};

class WorkerProcess {
 public:
  explicit WorkerProcess(int addressBits);
  ~WorkerProcess();
  WorkerProcess(const WorkerProcess&) = delete;
  WorkerProcess& operator=(const WorkerProcess&) = delete;

  int addressBits() const { return addressBits_; }
  // Counts the workers started so far: an instance loaded in an earlier one is gone.
  unsigned generation() const { return generation_; }
  // The running worker's process, for handing it handles; null when none runs.
  HANDLE process() const { return process_.get(); }
  DWORD processId() const { return process_ ? processId_ : 0; }

  // Starts a worker when none runs. The failure is none, unavailable or one of a worker that died
  // while it started.
  WorkerFailure ensureStarted(DWORD* exitCode);
  // Sends the request and waits for the reply, at most timeoutMs (0: no limit; with wait->signs,
  // at most timeoutMs without a sign of life), handling the
  // calling thread's window messages meanwhile, as a plug-in's dialog would in the library's own
  // process. On any failure the worker is ended.
  // wait, when given, is told when the request is out and ticked meanwhile.
  WorkerCall call(const isolation::workermessage::Writer& request, DWORD timeoutMs, const WorkerWait* wait = nullptr);
  // Ends the worker now (after a plug-in fault that may have left its memory damaged).
  void retire();
  // The shared section for an image of size bytes, made (and handed to the running worker) when
  // the last one had another size or belonged to an earlier worker: its view here, and the
  // section's handle in the worker (0 when memory is short or no worker runs).
  unsigned char* imageSection(size_t size, unsigned long long* handleInWorker);
  // The control block shared with the running worker, made and handed to it once per worker:
  // its view here and the section's handle in the worker (null and 0 when none could be made).
  WorkerControl* controlBlock(unsigned long long* handleInWorker);

  // The file names of the workers, beside the library.
  static std::wstring executablePath(int addressBits);

 private:
  enum class Wait { done, failed, timedOut, processEnded };
  // Each waits until deadline_ (0: no limit).
  bool writeAll(const std::vector<std::byte>& bytes, Wait* wait);
  bool readSome(std::byte* into, size_t size, size_t* got, Wait* wait);
  bool readAll(std::byte* into, size_t size, Wait* wait);
  // One whole message: its type and payload.
  bool readMessage(isolation::workermessage::Type* type, std::vector<std::byte>* payload, Wait* wait);
  Wait waitFor(OVERLAPPED& overlapped, DWORD* transferred);
  // A sign of life since the last look moves the deadline to timeoutMs from now.
  void noteSigns(ULONGLONG now);
  const WorkerWait* wait_ = nullptr;  // the call in progress's
  ULONGLONG deadline_ = 0;
  DWORD silenceMs_ = 0;  // the limit of silence of the call in progress; 0: its deadline is fixed
  uint32_t signsSeen_ = 0;
  WorkerFailure failureAfter(Wait wait, DWORD* exitCode);

  int addressBits_;
  unsigned generation_ = 0;
  support::win32::KernelHandle process_;
  DWORD processId_ = 0;
  support::win32::KernelHandle pipe_;
  support::win32::KernelHandle job_;
  support::win32::KernelHandle event_;
  bool busy_ = false;
  // A section shared with one worker: its view here, the worker it was handed to, its handle there.
  struct SharedSection {
    std::unique_ptr<SharedImage> memory;
    unsigned generation = 0;
    unsigned long long inWorker = 0;
  };
  // The section's view, made anew (and handed to the running worker) when it has another size or
  // belongs to an earlier worker; null and 0 when memory is short or no worker runs.
  unsigned char* sharedSection(SharedSection& section, size_t size, unsigned long long* handleInWorker);
  SharedSection image_;
  SharedSection control_;
};

#endif
