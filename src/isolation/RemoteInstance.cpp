// The library's side of an instance in a worker: load on demand, runs through a shared section,
// restores, and the outcome of each as the worker reported it or as its death showed.
#include "isolation/RemoteInstance.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/RecordSetup.h"
#include "isolation/SharedImage.h"
#include "run/portable/RunOutcome.h"

namespace {

using isolation::workermessage::Field;
using isolation::workermessage::Type;
using isolation::workermessage::Writer;

constexpr DWORD unloadTimeoutMs = 5000;

const char* exceptionName(DWORD code) {
  switch (code) {
    case 0xC0000005: return "access violation";
    case 0xC00000FD: return "stack overflow";
    case heapCorruptionCode: return "heap corruption";
    case 0xC0000409: return "stack buffer overrun";
    case 0xC000001D: return "illegal instruction";
    case 0xC0000094: return "integer division by zero";
    case 0xC0000096: return "privileged instruction";
    case 0xC0000420: return "assertion failure";
    case 0x80000003: return "breakpoint";
    default: return "exception";
  }
}

// One line for the user about a worker that gave no answer, e.g. "the worker process crashed
// (access violation, 0xC0000005)".
std::string describeWorkerFailure(WorkerFailure failure, DWORD code, DWORD timeoutMs) {
  char text[200];
  switch (failure) {
    case WorkerFailure::none: return {};
    case WorkerFailure::unavailable: return "the worker process could not be started";
    case WorkerFailure::crashed:
      std::snprintf(text, sizeof text, "the worker process crashed (%s, 0x%08lX)", exceptionName(code),
                    static_cast<unsigned long>(code));
      return text;
    case WorkerFailure::exited:
      std::snprintf(text, sizeof text, "the worker process exited (exit code %lu)", static_cast<unsigned long>(code));
      return text;
    case WorkerFailure::timedOut:
      std::snprintf(text, sizeof text, "the worker process did not finish within %lu ms and was ended",
                    static_cast<unsigned long>(timeoutMs));
      return text;
    case WorkerFailure::silent:
      std::snprintf(text, sizeof text, "the plug-in called nothing back for %lu ms and its worker process was ended",
                    static_cast<unsigned long>(timeoutMs));
      return text;
    case WorkerFailure::broken: return "the worker process broke off the conversation";
    case WorkerFailure::busy: return "the worker process is busy with another call";
  }
  return {};
}

// The outcome of a call that got no answer, or of the answer it got.
RunOutcome answerOf(const WorkerCall& call, DWORD timeoutMs) {
  RunOutcome outcome;
  if (call.failure != WorkerFailure::none) {
    outcome.kind = call.failure == WorkerFailure::unavailable ? RunKind::workerUnavailable : RunKind::workerFailed;
    outcome.detail = describeWorkerFailure(call.failure, call.exitCode, timeoutMs);
  } else {
    outcome = isolation::workermessage::readOutcome(call.reply);
  }
  outcome.inWorker = true;
  return outcome;
}

}  // namespace

RemoteInstance::RemoteInstance(std::shared_ptr<WorkerProcess> worker, std::string modulePath, std::string entryPoint,
                               std::string filterName, run::pixels::ModeSupport modes)
    : worker_(std::move(worker)),
      modulePath_(std::move(modulePath)),
      entryPoint_(std::move(entryPoint)),
      filterName_(std::move(filterName)),
      modes_(modes) {}

RemoteInstance::~RemoteInstance() {
  // Only a worker that still holds the instance and is not in a call hears of it.
  if (workerInstance_ < 0 || loadedGeneration_ != worker_->generation() || worker_->process() == nullptr) return;
  Writer request(Type::unload);
  request.integer(Field::instance, workerInstance_);
  WorkerCall call = worker_->call(request, unloadTimeoutMs);
  if (call.failure == WorkerFailure::none && call.reply.integer(Field::damaged).value_or(0) != 0) worker_->retire();
}

RunOutcome RemoteInstance::outcomeOf(WorkerCall& call, DWORD timeoutMs) {
  RunOutcome outcome = answerOf(call, timeoutMs);
  if (call.failure != WorkerFailure::none) {
    workerInstance_ = -1;
    return outcome;
  }
  const isolation::workermessage::Message& reply = call.reply;
  if (const auto state = reply.integer(Field::parameterState)) {
    const auto bytes = reply.bytes(Field::parameterBytes).value_or(std::span<const std::byte>());
    parameterState_ = *state == 1 ? 1 : *state == 0 ? 0 : -1;
    const auto* first = reinterpret_cast<const unsigned char*>(bytes.data());
    parameterBytes_.assign(first, first + (parameterState_ == 1 ? bytes.size() : 0));
    const int64_t kind = reply.integer(Field::parameterKind).value_or(0);
    parameterKind_ = parameterState_ == 1 && kind >= 0 && kind <= 0x7FFFFFFF &&
                             suites::parameterblock::isKind(static_cast<int32_t>(kind))
                         ? static_cast<suites::parameterblock::Kind>(kind)
                         : suites::parameterblock::Kind::hostHandle;
    const auto descriptor = reply.bytes(Field::descriptor);
    hasDescriptor_ = descriptor.has_value();
    if (descriptor) {
      descriptor_.assign(descriptor->begin(), descriptor->end());
    } else {
      descriptor_.clear();
    }
  }
  // A plug-in that raised an exception may have left the worker's memory damaged: the next call
  // gets a fresh worker, which restores the block kept here.
  if (outcome.kind == RunKind::faulted) {
    worker_->retire();
    workerInstance_ = -1;
  }
  return outcome;
}

namespace {

// The owner of a plug-in's dialog is disabled by the dialog in the worker and enabled again when
// the dialog ends; a worker that dies or is ended while its dialog is up never gets there, and
// the owner is enabled again after a call that left no worker. Only then: asking a window of
// another process whether it is enabled is a round trip to the platform, too dear for every call.
class OwnerKeptEnabled {
 public:
  OwnerKeptEnabled(HWND owner, const WorkerProcess& worker) : owner_(owner), worker_(worker) {}
  ~OwnerKeptEnabled() {
    if (owner_ != nullptr && worker_.process() == nullptr && IsWindow(owner_) && !IsWindowEnabled(owner_)) {
      EnableWindow(owner_, TRUE);
    }
  }
  OwnerKeptEnabled(const OwnerKeptEnabled&) = delete;
  OwnerKeptEnabled& operator=(const OwnerKeptEnabled&) = delete;

 private:
  HWND owner_;
  const WorkerProcess& worker_;
};

// The rows of a run going into its section behind the request, packed top first whatever their
// stride and order (the padding between them is neither read nor written), and the watch's look
// at the run. A band's mask rows go in before its pixel rows: the worker reads the mask of rows
// only once they are announced.
struct RowCopy {
  WorkerControl* control;
  unsigned char* section;
  const run::pixels::ImageView* image;
  size_t rowBytes;    // a packed row: width x bytes a pixel
  size_t maskOffset;  // the mask's first row in the section, after the pixels
  const RemoteRunWatch* watch;

  void copyRows(int top, int bottom) const {
    const auto width = static_cast<size_t>(image->width);
    if (image->mask != nullptr) {
      for (int y = top; y < bottom; ++y)
        std::memcpy(section + maskOffset + width * static_cast<size_t>(y), image->maskRowAddress(y), width);
    }
    for (int y = top; y < bottom; ++y)
      std::memcpy(section + rowBytes * static_cast<size_t>(y), image->rowAddress(y), rowBytes);
  }
  // Bands of about 256 KiB: the first rows are there soon, and a band costs one store.
  static void copyIn(void* context) {
    auto* copy = static_cast<RowCopy*>(context);
    const int rows = copy->image->height;
    const int band = static_cast<int>(std::min<size_t>(
        static_cast<size_t>(rows), std::max<size_t>(1, (size_t{256} << 10) / std::max<size_t>(1, copy->rowBytes))));
    for (int top = 0; top < rows; top += band) {
      const int bottom = std::min(rows, top + band);
      copy->copyRows(top, bottom);
      copy->control->rowsReady.store(bottom, std::memory_order_release);
    }
  }
  static void poll(void* context) {
    auto* copy = static_cast<RowCopy*>(context);
    copy->watch->poll(copy->watch->context, *copy->control, true);
  }
};

}  // namespace

// The plug-in's dialog comes up in the worker while the application is in front: the worker may
// bring it forward.
void RemoteInstance::allowForeground() const {
  if (worker_->processId() != 0) AllowSetForegroundWindow(worker_->processId());
}

RunOutcome RemoteInstance::ensureLoaded(HWND owner, DWORD timeoutMs) {
  if (workerInstance_ >= 0 && loadedGeneration_ == worker_->generation() && worker_->process() != nullptr) {
    return {};
  }
  workerInstance_ = -1;
  Writer request(Type::load);
  request.text(Field::modulePath, modulePath_)
      .text(Field::entryPoint, entryPoint_)
      .text(Field::filterName, filterName_);
  request.integer(Field::modes, modes_.modes)
      .integer(Field::straightFilterCases, modes_.straightCases)
      .integer(Field::refusedCases, modes_.refusedCases);
  if (modes_.noCopyCases != 0) request.integer(Field::noCopyCases, modes_.noCopyCases);
  WorkerCall call = worker_->call(request, timeoutMs);
  const RunOutcome outcome = answerOf(call, timeoutMs);
  if (call.failure != WorkerFailure::none) return outcome;
  // A module that crashed in its DllMain may have left the worker damaged, as a fault in a run
  // may: the next call gets a fresh worker.
  if (call.reply.integer(Field::damaged).value_or(0) != 0) {
    worker_->retire();
    return outcome;
  }
  const auto number = call.reply.integer(Field::instance);
  if (!outcome.completed() || !number) return outcome;
  workerInstance_ = *number;
  loadedGeneration_ = worker_->generation();
  if (parameterState_ == 1 || hasDescriptor_) {
    // What this instance had in the worker that is gone comes back as a restore would bring it.
    const std::vector<unsigned char> saved = parameterState_ == 1 ? parameterBytes_ : std::vector<unsigned char>();
    const std::vector<std::byte> descriptor = descriptor_;
    RunOutcome restored = sendRestore(saved.data(), static_cast<int>(saved.size()),
                                      hasDescriptor_ ? &descriptor : nullptr, parameterKind_, owner, timeoutMs);
    if (restored.kind == RunKind::workerFailed || restored.kind == RunKind::workerUnavailable ||
        restored.kind == RunKind::faulted)
      return restored;
  }
  return {};
}

int64_t RemoteInstance::sectionBytes(const run::pixels::ImageView& image) {
  const int64_t pixelBytes = int64_t{image.width} * image.height * image.bytesPerPixel();
  return pixelBytes + (image.mask != nullptr ? int64_t{image.width} * image.height : 0);
}

RunOutcome RemoteInstance::run(const run::pixels::ImageView& image, int16_t playInfo,
                               const std::vector<std::byte>* descriptor, const RunColours& colours, HWND owner,
                               DWORD timeoutMs, const RemoteRunWatch* watch) {
  const OwnerKeptEnabled keptEnabled(owner, *worker_);
  const int64_t bytes = sectionBytes(image);
  if (bytes > largestSection) return RunOutcome::of(RunKind::refusedImage);
  RunOutcome loaded = ensureLoaded(owner, timeoutMs);
  if (!loaded.completed()) return loaded;
  allowForeground();
  // The section holds the packed rows, the mask after them when there is one, and, after both,
  // room for the run's output copy, which the worker then leaves the result in when it is the
  // rows byte for byte: the result is not copied over the image there and again here. When
  // memory is too short for all, the copy stays in the worker's own memory.
  const size_t rowBytes = static_cast<size_t>(image.width) * static_cast<size_t>(image.bytesPerPixel());
  const size_t maskOffset = rowBytes * static_cast<size_t>(image.height);
  const auto imageBytes = static_cast<size_t>(bytes);
  size_t roomBytes = maskOffset;
  unsigned long long section = 0;
  unsigned char* shared = worker_->imageSection(imageBytes + roomBytes, &section);
  if (shared == nullptr) {
    roomBytes = 0;
    shared = worker_->imageSection(imageBytes, &section);
  }
  if (shared == nullptr) return RunOutcome::of(RunKind::outOfMemory);
  // The rows go into the section while the worker already runs: the request goes out first, and
  // the rows follow in bands, each announced in the control block, which the worker's reads of
  // the image wait for. Without the block they all go before the request.
  unsigned long long controlSection = 0;
  WorkerControl* control = worker_->controlBlock(&controlSection);
  RowCopy copy{control, shared, &image, rowBytes, maskOffset, watch};
  if (control == nullptr) copy.copyRows(0, image.height);
  Writer request(Type::run);
  request.integer(Field::instance, workerInstance_)
      .integer(Field::rows, image.height)
      .integer(Field::columns, image.width)
      .integer(Field::byteCount, bytes)
      .integer(Field::section, static_cast<int64_t>(section))
      .integer(Field::ownerWindow, static_cast<int64_t>(reinterpret_cast<uintptr_t>(owner)))
      .integer(Field::playInfo, playInfo)
      .integer(Field::layout, static_cast<int64_t>(image.layout))
      .integer(Field::bitsPerChannel, image.bitsPerChannel);
  if (descriptor != nullptr) request.bytes(Field::descriptor, *descriptor);
  if (colours.foreground != noColour) request.integer(Field::foregroundColour, colours.foreground);
  if (colours.background != noColour) request.integer(Field::backgroundColour, colours.background);
  if (image.mask != nullptr) request.integer(Field::maskOffset, static_cast<int64_t>(maskOffset));
  // The record's foreground colour is the centre pixel: sent along, the worker need not wait for
  // the rows down to it before it starts the plug-in.
  if (const auto form = run::pixels::choosePluginForm(image, modes_)) {
    const CentreColour centre = centreColour(image, *form);
    if (centre.found) request.integer(Field::centreColour, (centre.red << 16) | (centre.green << 8) | centre.blue);
  }
  if (roomBytes > 0) {
    request.integer(Field::outputOffset, static_cast<int64_t>(imageBytes))
        .integer(Field::outputBytes, static_cast<int64_t>(roomBytes));
  }
  WorkerWait wait;
  wait.context = &copy;
  if (control != nullptr) {
    control->reset();
    request.integer(Field::controlSection, static_cast<int64_t>(controlSection));
    wait.sent = RowCopy::copyIn;
    // Without a watch the run goes on unheard: no progress, no cancel.
    if (watch != nullptr) wait.tick = RowCopy::poll;
    // The limit is one of silence, as in process: the plug-in's callbacks and its open dialog
    // keep the worker alive.
    if (timeoutMs != 0) {
      wait.signs = &control->signs;
      request.integer(Field::silenceLimit, timeoutMs);
    }
  }
  WorkerCall call = worker_->call(request, timeoutMs, &wait);
  if (control != nullptr && watch != nullptr) watch->poll(watch->context, *control, false);
  RunOutcome outcome = outcomeOf(call, timeoutMs);
  if (outcome.completed()) {
    const bool inRoom =
        roomBytes > 0 && call.reply.integer(Field::resultOffset).value_or(0) == static_cast<int64_t>(imageBytes);
    const unsigned char* result = shared + (inRoom ? imageBytes : 0);
    for (int y = 0; y < image.height; ++y)
      std::memcpy(image.rowAddress(y), result + rowBytes * static_cast<size_t>(y), rowBytes);
  }
  return outcome;
}

RunOutcome RemoteInstance::sendRestore(const unsigned char* bytes, int length, const std::vector<std::byte>* descriptor,
                                       suites::parameterblock::Kind kind, HWND owner, DWORD timeoutMs) {
  Writer request(Type::restore);
  request.integer(Field::instance, workerInstance_)
      .integer(Field::ownerWindow, static_cast<int64_t>(reinterpret_cast<uintptr_t>(owner)))
      .bytes(Field::parameterBytes, std::span<const std::byte>(reinterpret_cast<const std::byte*>(bytes),
                                                               length > 0 ? static_cast<size_t>(length) : 0));
  if (descriptor != nullptr) request.bytes(Field::descriptor, *descriptor);
  if (kind != suites::parameterblock::Kind::hostHandle)
    request.integer(Field::parameterKind, static_cast<int64_t>(kind));
  WorkerCall call = worker_->call(request, timeoutMs);
  return outcomeOf(call, timeoutMs);
}

RunOutcome RemoteInstance::restore(const unsigned char* bytes, int length, const std::vector<std::byte>* descriptor,
                                   suites::parameterblock::Kind kind, HWND owner, DWORD timeoutMs) {
  const OwnerKeptEnabled keptEnabled(owner, *worker_);
  RunOutcome loaded = ensureLoaded(owner, timeoutMs);
  if (!loaded.completed()) return loaded;
  allowForeground();
  return sendRestore(bytes, length, descriptor, kind, owner, timeoutMs);
}

AboutResult showAboutInWorker(WorkerProcess& worker, const std::string& modulePath, const std::string& entryPoint,
                              HWND owner) {
  const OwnerKeptEnabled keptEnabled(owner, worker);
  WorkerCall started;
  started.failure = worker.ensureStarted(&started.exitCode);
  if (started.failure != WorkerFailure::none) return AboutResult{answerOf(started, 0)};
  if (worker.processId() != 0) AllowSetForegroundWindow(worker.processId());
  Writer request(Type::about);
  request.text(Field::modulePath, modulePath)
      .text(Field::entryPoint, entryPoint)
      .integer(Field::ownerWindow, static_cast<int64_t>(reinterpret_cast<uintptr_t>(owner)));
  // No limit: the box stays up as long as the user reads it.
  WorkerCall call = worker.call(request, 0);
  AboutResult result{answerOf(call, 0)};
  if (call.failure != WorkerFailure::none) return result;
  result.shown = call.reply.integer(Field::aboutShown).value_or(0) == 1;
  // The plug-in's code crashed in the worker, which may be damaged: the next call gets a fresh one.
  if (result.outcome.kind == RunKind::faulted) worker.retire();
  return result;
}
