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
#include "engine/AboutBox.h"
#include "run/RunContext.h"
#include "run/portable/RunOutcome.h"
#include "isolation/portable/WorkerMessage.h"
#include "isolation/WorkerProcess.h"
#include "suites/ParameterBlock.h"

// What the application hears of a run in a worker and how it stops one: poll is called on the
// library's thread about every WorkerWait::tickMs while the run goes on (running true), and once
// after it (false: the last figures only), with the block the worker reports its progress in and
// reads the cancel flag from.
struct RemoteRunWatch {
  void (*poll)(void* context, WorkerControl& control, bool running) = nullptr;
  void* context = nullptr;
};

// Shows a module's About box in the worker (starting one), owned by owner, with the outcome an
// About box in this process has. A fault in the plug-in ends the worker, as after a run.
AboutResult showAboutInWorker(WorkerProcess& worker, const std::string& modulePath, const std::string& entryPoint,
                              HWND owner);

class RemoteInstance {
 public:
  // modes: what the module's property list declares, for the worker to choose the plug-in's form.
  RemoteInstance(std::shared_ptr<WorkerProcess> worker, std::string modulePath, std::string entryPoint,
                 std::string filterName, run::pixels::ModeSupport modes);
  ~RemoteInstance();
  RemoteInstance(const RemoteInstance&) = delete;
  RemoteInstance& operator=(const RemoteInstance&) = delete;

  // Runs the filter on a copy of the image in shared memory, its rows packed top first and the
  // mask after them; the worker converts and blends as a run in this process does. Only a
  // completed run writes the image's rows, and only their pixels. The run plays back descriptor
  // (none when null) with playInfo, as a run in this process plays back its instance's. owner is
  // the window that owns the plug-in's dialog; timeoutMs 0 waits as long as it takes, else the
  // worker is ended once the plug-in has called nothing back for timeoutMs, the time a window of
  // its own shows (its dialog) not counted (a run without the control block: once the call took
  // timeoutMs); watch, when given, is polled while the run goes on.
  //
  // Every call's outcome is the worker's, read from its reply (inWorker set), or workerFailed or
  // workerUnavailable with the reason in its detail when the worker gave no answer.
  RunOutcome run(const run::pixels::ImageView& image, int16_t playInfo, const std::vector<std::byte>* descriptor,
                 const RunColours& colours, HWND owner, DWORD timeoutMs, const RemoteRunWatch* watch = nullptr);
  // The section bytes run needs for image: the packed rows and the mask. The worker maps at most
  // 2147483647.
  static int64_t sectionBytes(const run::pixels::ImageView& image);
  static constexpr int64_t largestSection = 0x7FFFFFFF;
  // Gives the instance the settings of a saved state, the block and the descriptor when not null,
  // as a restore in this process attaches them: no plug-in code runs, the next run replays them.
  RunOutcome restore(const unsigned char* bytes, int length, const std::vector<std::byte>* descriptor,
                     suites::parameterblock::Kind kind, HWND owner, DWORD timeoutMs);

  // The parameter block as last reported: 1 the bytes below, 0 no block, -1 one the host cannot
  // read (nothing to save).
  int parameterState() const { return parameterState_; }
  const std::vector<unsigned char>& parameterBytes() const { return parameterBytes_; }
  suites::parameterblock::Kind parameterKind() const { return parameterKind_; }
  // The scripting parameters as last reported, in the host's descriptor format.
  bool hasDescriptor() const { return hasDescriptor_; }
  const std::vector<std::byte>& descriptor() const { return descriptor_; }
  int addressBits() const { return worker_->addressBits(); }
  const std::string& modulePath() const { return modulePath_; }

 private:
  // Loads the module in the running worker (starting one) unless it is loaded there already;
  // in a fresh worker the parameter block last reported is restored first.
  RunOutcome ensureLoaded(HWND owner, DWORD timeoutMs);
  RunOutcome sendRestore(const unsigned char* bytes, int length, const std::vector<std::byte>* descriptor,
                         suites::parameterblock::Kind kind, HWND owner, DWORD timeoutMs);
  RunOutcome outcomeOf(WorkerCall& call, DWORD timeoutMs);
  void allowForeground() const;

  std::shared_ptr<WorkerProcess> worker_;
  std::string modulePath_;
  std::string entryPoint_;
  std::string filterName_;
  run::pixels::ModeSupport modes_;
  long long workerInstance_ = -1;
  unsigned loadedGeneration_ = 0;
  int parameterState_ = 0;
  std::vector<unsigned char> parameterBytes_;
  suites::parameterblock::Kind parameterKind_ = suites::parameterblock::Kind::hostHandle;
  bool hasDescriptor_ = false;
  std::vector<std::byte> descriptor_;
};

#endif
