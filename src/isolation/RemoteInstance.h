// A filter instance that lives in a worker process: the library's instance table holds one of
// these in place of a loaded module. It keeps the plug-in's parameter block and scripting
// parameters as the worker last reported them, for saved states and for a fresh worker after the
// last one died.
#ifndef FILTERHOST_ISOLATION_REMOTEINSTANCE_H
#define FILTERHOST_ISOLATION_REMOTEINSTANCE_H

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "run/portable/ImageLayout.h"
#include "run/RunContext.h"
#include "isolation/portable/WorkerMessage.h"
#include "isolation/WorkerProcess.h"
#include "suites/ParameterBlock.h"

// What a call to the remote instance came to: the worker's answer, or why there was none.
struct RemoteOutcome {
  WorkerFailure failure = WorkerFailure::none;
  workermessage::Status status = workermessage::Status::ok;  // valid when failure is none
  DWORD code = 0;       // crashed, exited: the exit code; faulted: the exception code
  int selector = 0;     // pluginError, faulted: the selector
  int pluginError = 0;  // pluginError: the plug-in's code
  unsigned long long faultAddress = 0;
  unsigned long long faultOffset = 0;
  std::string faultModule;
  std::vector<unsigned long long> faultParameters;  // the exception's parameters
  std::string pluginFile;                           // faulted outside the plug-in's module: that module's file name
  std::string errorText;                            // the plug-in's own message, when it gave one
  int64_t resultOffset = 0;                         // a completed run's result in the section: at 0 or after the image
  bool succeeded() const { return failure == WorkerFailure::none && status == workermessage::Status::ok; }
};

// One line for the user about a worker that gave no answer, e.g. "the worker process crashed
// (access violation, 0xC0000005)", or that reported a fault in the plug-in (after which it is
// ended); empty otherwise.
std::string describeWorkerFailure(const RemoteOutcome& outcome, DWORD timeoutMs);

// What the application hears of a run in a worker and how it stops one: poll is called on the
// library's thread about every WorkerWait::tickMs while the run goes on (running true), and once
// after it (false: the last figures only), with the block the worker reports its progress in and
// reads the cancel flag from.
struct RemoteRunWatch {
  void (*poll)(void* context, WorkerControl& control, bool running) = nullptr;
  void* context = nullptr;
};

// Shows a module's About box in the worker (starting one), owned by owner; *shown tells whether
// the plug-in opened a window. A fault in the plug-in ends the worker, as after a run.
RemoteOutcome showAboutInWorker(WorkerProcess& worker, const std::string& modulePath, const std::string& entryPoint,
                                HWND owner, bool* shown);

class RemoteInstance {
 public:
  // modes: what the module's property list declares, for the worker to choose the plug-in's form.
  RemoteInstance(std::shared_ptr<WorkerProcess> worker, std::string modulePath, std::string entryPoint,
                 std::string filterName, pixels::ModeSupport modes);
  ~RemoteInstance();
  RemoteInstance(const RemoteInstance&) = delete;
  RemoteInstance& operator=(const RemoteInstance&) = delete;

  // Runs the filter on a copy of the image in shared memory, its rows packed top first and the
  // mask after them; the worker converts and blends as a run in this process does. Only a
  // completed run writes the image's rows, and only their pixels. The run plays back descriptor
  // (none when null) with playInfo, as a run in this process plays back its instance's. owner is
  // the window that owns the plug-in's dialog; timeoutMs 0 waits as long as it takes; watch, when
  // given, is polled while the run goes on.
  RemoteOutcome run(const pixels::ImageView& image, int16_t playInfo, const std::vector<std::byte>* descriptor,
                    const RunColours& colours, HWND owner, DWORD timeoutMs, const RemoteRunWatch* watch = nullptr);
  // The section bytes run needs for image: the packed rows and the mask. The worker maps at most
  // 2147483647.
  static int64_t sectionBytes(const pixels::ImageView& image);
  static constexpr int64_t largestSection = 0x7FFFFFFF;
  // Gives the instance the settings of a saved state, the block and the descriptor when not null,
  // as a restore in this process attaches them: no plug-in code runs, the next run replays them.
  RemoteOutcome restore(const unsigned char* bytes, int length, const std::vector<std::byte>* descriptor,
                        parameterblock::Kind kind, HWND owner, DWORD timeoutMs);

  // The parameter block as last reported: 1 the bytes below, 0 no block, -1 one the host cannot
  // read (nothing to save).
  int parameterState() const { return parameterState_; }
  const std::vector<unsigned char>& parameterBytes() const { return parameterBytes_; }
  parameterblock::Kind parameterKind() const { return parameterKind_; }
  // The scripting parameters as last reported, in the host's descriptor format.
  bool hasDescriptor() const { return hasDescriptor_; }
  const std::vector<std::byte>& descriptor() const { return descriptor_; }
  int addressBits() const { return worker_->addressBits(); }
  const std::string& modulePath() const { return modulePath_; }

 private:
  // Loads the module in the running worker (starting one) unless it is loaded there already;
  // in a fresh worker the parameter block last reported is restored first.
  RemoteOutcome ensureLoaded(HWND owner, DWORD timeoutMs);
  RemoteOutcome sendRestore(const unsigned char* bytes, int length, const std::vector<std::byte>* descriptor,
                            parameterblock::Kind kind, HWND owner, DWORD timeoutMs);
  RemoteOutcome outcomeOf(WorkerCall& call);
  void allowForeground() const;

  std::shared_ptr<WorkerProcess> worker_;
  std::string modulePath_;
  std::string entryPoint_;
  std::string filterName_;
  pixels::ModeSupport modes_;
  long long workerInstance_ = -1;
  unsigned loadedGeneration_ = 0;
  int parameterState_ = 0;
  std::vector<unsigned char> parameterBytes_;
  parameterblock::Kind parameterKind_ = parameterblock::Kind::hostHandle;
  bool hasDescriptor_ = false;
  std::vector<std::byte> descriptor_;
};

#endif
