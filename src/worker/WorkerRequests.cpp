// Serves the library's requests with the engine. Instances live in the worker's own instance
// table and are never erased from it, so the number the library holds names one instance for the
// worker's whole life.
#include "worker/WorkerRequests.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/Catalog.h"
#include "run/portable/ImageLayout.h"
#include "engine/AboutBox.h"
#include "engine/InstanceTable.h"
#include "engine/LocalRunner.h"
#include "engine/ModuleLoading.h"
#include "engine/SelectorDriver.h"
#include "isolation/WorkerControl.h"
#include "run/RunContext.h"
#include "run/portable/RunMonitor.h"
#include "suites/portable/DescriptorFormat.h"
#include "suites/ParameterBlock.h"
#include "worker/WindowWatch.h"
#include "run/portable/TileGeometry.h"
#include "support/WideText.h"
#include "support/Win32Handles.h"

namespace worker::workerrequests {
namespace {

using isolation::workermessage::Field;
using isolation::workermessage::Message;
using isolation::workermessage::Type;
using isolation::workermessage::Writer;

Writer reply(RunKind kind) {
  Writer out(Type::reply);
  out.integer(Field::status, static_cast<int64_t>(kind));
  return out;
}

// The whole outcome, as the library reads it back.
Writer reply(const RunOutcome& outcome) {
  Writer out(Type::reply);
  isolation::workermessage::writeOutcome(out, outcome);
  return out;
}

// The application's window owns the plug-in's dialog, as it would in the library's process
// (null: the foreground window, as there).
void* ownerWindowOf(const Message& request) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(request.integer(Field::ownerWindow).value_or(0)));
}

// A colour field as 0xRRGGBB; noColour when absent or out of range.
int32_t colourOf(const Message& request, Field field) {
  const int64_t value = request.integer(field).value_or(noColour);
  return value >= 0 && value <= 0xFFFFFF ? static_cast<int32_t>(value) : noColour;
}

FilterInstance* instanceOf(InstanceTable& instances, const Message& request) {
  const auto number = request.integer(Field::instance);
  if (!number || *number < 0 || *number > 0x7FFFFFFF) return nullptr;
  return instances.at(static_cast<int>(*number));
}

// The instance's settings as the library keeps them for saved states and for a fresh worker:
// the block's bytes, or state 0 for no block, -1 for one the host cannot read; bytes a restore
// withheld from the plug-in count as its block until its next run, as they do in process; and the
// scripting parameters it left, when it has any.
void addParameters(Writer& out, const FilterInstance& instance) {
  if (instance.hasDescriptor) out.bytes(Field::descriptor, instance.descriptor);
  if (instance.record.parameters == nullptr && !instance.withheldBlock.empty()) {
    out.integer(Field::parameterState, 1);
    out.bytes(Field::parameterBytes, instance.withheldBlock);
    out.integer(Field::parameterKind, static_cast<int64_t>(instance.withheldKind));
    return;
  }
  if (instance.record.parameters == nullptr) {
    out.integer(Field::parameterState, 0);
    return;
  }
  // A block of neither kind (or one that cannot be read) is reported as no bytes, as a save in
  // the library's process writes it.
  const suites::parameterblock::Settings settings = suites::parameterblock::readSettings(instance.record.parameters);
  out.integer(Field::parameterState, 1);
  out.bytes(Field::parameterBytes, settings.bytes);
  if (settings.kind != suites::parameterblock::Kind::hostHandle) {
    out.integer(Field::parameterKind, static_cast<int64_t>(settings.kind));
  }
}

// The section the library made for the images, mapped once: the library hands over a new one
// only when the size changes, and the worker then lets the old one go. The same section may be
// mapped again at another size (without the room after the image when the whole does not fit).
class MappedSection {
 public:
  unsigned char* map(HANDLE section, size_t size) {
    if (section == section_.get() && size == size_ && view_) return static_cast<unsigned char*>(view_.get());
    view_.reset();
    if (section != section_.get()) section_.reset(section);
    size_ = size;
    if (section_ && size_ > 0) view_.reset(MapViewOfFile(section_.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size_));
    return static_cast<unsigned char*>(view_.get());
  }

 private:
  // Declared before the view, which goes first.
  support::win32::KernelHandle section_;
  size_t size_ = 0;
  support::win32::MappedView view_;
};

// The plug-in's figures go to the library through the control block, and so do its abort tests:
// the library asks the application and raises the block's cancel flag, which the test reads first.
void reportToLibrary(void* control, const char*, int done, int total) {
  static_cast<WorkerControl*>(control)->report(done, total);
}
int noteAbortTest(void* control) {
  static_cast<WorkerControl*>(control)->abortTests.fetch_add(1, std::memory_order_release);
  return 0;
}

// After a run: a plug-in that wrote over heap blocks it did not own, or freed the host's, often
// leaves the process running on damaged heaps. The run is then reported as a heap corruption
// fault, and the library starts a fresh worker for the next call.
bool heapsIntact() {
  HANDLE heaps[64];
  const DWORD count = GetProcessHeaps(64, heaps);
  for (DWORD i = 0; i < count && i < 64; ++i) {
    if (!HeapValidate(heaps[i], 0, nullptr)) return false;
  }
  return true;
}

// The image of a run request in its layout and depth: packed rows top first in the section, and
// the mask after them when there is one, all within the section's byteCount bytes.
bool describedImage(const Message& request, unsigned char* section, size_t byteCount, run::pixels::ImageView* image) {
  const auto rows = request.integer(Field::rows);
  const auto columns = request.integer(Field::columns);
  const auto layout = request.integer(Field::layout);
  const auto bits = request.integer(Field::bitsPerChannel);
  if (!rows || !columns || !layout || !bits || *layout < 0 || *layout > 5 || (*bits != 8 && *bits != 16) || *rows < 1 ||
      *rows > run::tiles::largestSide || *columns < 1 || *columns > run::tiles::largestSide)
    return false;
  image->width = static_cast<int>(*columns);
  image->height = static_cast<int>(*rows);
  image->layout = static_cast<run::pixels::Layout>(*layout);
  image->bitsPerChannel = static_cast<int>(*bits);
  image->rowBytes = int64_t{image->width} * image->bytesPerPixel();
  image->pixels = section;
  const int64_t imageBytes = image->rowBytes * image->height;
  if (imageBytes > static_cast<int64_t>(byteCount)) return false;
  if (const auto offset = request.integer(Field::maskOffset)) {
    const int64_t maskBytes = int64_t{image->width} * image->height;
    if (*offset < imageBytes || *offset > static_cast<int64_t>(byteCount) - maskBytes) return false;
    image->mask = section + *offset;
    image->maskRowBytes = image->width;
  }
  return true;
}

}  // namespace

// The worker's own catalog (one entry a load request) and instances, and the sections the
// library shares with it, for its whole life.
struct WorkerRequests::State {
  Catalog catalog;
  InstanceTable instances;
  MappedSection imageView;
  MappedSection controlView;  // the WorkerControl block, one per worker
};

WorkerRequests::WorkerRequests() : state_(std::make_unique<State>()) {}
WorkerRequests::~WorkerRequests() = default;

Writer WorkerRequests::load(const Message& request) {
  Catalog& catalog = state_->catalog;
  InstanceTable& instances = state_->instances;
  const auto path = request.text(Field::modulePath);
  const auto entryPoint = request.text(Field::entryPoint);
  if (!path || !entryPoint || entryPoint->empty()) return reply(RunKind::malformed);
  CatalogEntry entry;
  entry.modulePath = *path;
  entry.entryPoint = *entryPoint;
  entry.name = request.text(Field::filterName).value_or(std::string());
  if (const auto modes = request.integer(Field::modes)) entry.modes.modes = static_cast<uint32_t>(*modes);
  entry.modes.straightCases = static_cast<uint8_t>(
      request.integer(Field::straightFilterCases).value_or(run::pixels::defaultStraightCases) & 0x7F);
  entry.modes.refusedCases = static_cast<uint8_t>(request.integer(Field::refusedCases).value_or(0) & 0x7F);
  entry.modes.noCopyCases = static_cast<uint8_t>(request.integer(Field::noCopyCases).value_or(0) & 0x7F);
  catalog.append(std::move(entry));
  int id = -1;
  const unsigned faultsBefore = moduleCodeFaults();
  const bool loaded = instances.load(catalog, catalog.count() - 1, localRunner(), &id);
  Writer out = reply(!loaded                              ? RunKind::failed
                     : instances.at(id)->entry != nullptr ? RunKind::completed
                                                          : RunKind::noEntryPoint);
  if (loaded) out.integer(Field::instance, id);
  if (moduleCodeFaults() != faultsBefore) out.integer(Field::damaged, 1);
  return out;
}

Writer WorkerRequests::run(const Message& request) {
  MappedSection& imageView = state_->imageView;
  const auto rows = request.integer(Field::rows);
  const auto columns = request.integer(Field::columns);
  const auto byteCount = request.integer(Field::byteCount);
  const auto section = request.integer(Field::section);
  if (!rows || !columns || !byteCount || !section) return reply(RunKind::malformed);
  // The section is the worker's to close from here on, also when the request is refused. Room
  // for the output copy after the image is used when it can be mapped with it.
  const size_t imageBytes = *byteCount > 0 && *byteCount <= 0x7FFFFFFF ? static_cast<size_t>(*byteCount) : 0;
  const int64_t outputOffset = request.integer(Field::outputOffset).value_or(0);
  const int64_t outputBytes = request.integer(Field::outputBytes).value_or(0);
  const bool roomAsked = imageBytes > 0 && outputOffset == static_cast<int64_t>(imageBytes) && outputBytes > 0 &&
                         outputBytes <= 0x7FFFFFFF;
  const HANDLE sectionHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(*section));
  unsigned char* pixels = nullptr;
  bool room = false;
  if (roomAsked) {
    pixels = imageView.map(sectionHandle, imageBytes + static_cast<size_t>(outputBytes));
    room = pixels != nullptr;
  }
  if (pixels == nullptr) pixels = imageView.map(sectionHandle, imageBytes);
  FilterInstance* instance = instanceOf(state_->instances, request);
  if (instance == nullptr) return reply(RunKind::noInstance);
  if (instance->entry == nullptr) return reply(RunKind::noEntryPoint);
  if (pixels == nullptr) return reply(RunKind::refusedImage);
  // The library keeps the scripting parameters between runs (it saves them, and the selection
  // path hands a fresh instance those of the one before): its copy is what this run plays back.
  const auto descriptor = request.bytes(Field::descriptor);
  if (descriptor && !suites::descriptorformat::isWellFormed(*descriptor)) return reply(RunKind::malformed);
  instance->hasDescriptor = descriptor.has_value();
  if (descriptor) {
    instance->descriptor.assign(descriptor->begin(), descriptor->end());
  } else {
    instance->descriptor.clear();
  }
  instance->playInfo = request.integer(Field::playInfo).value_or(0) == plugInDialogDisplay ? plugInDialogDisplay
                                                                                           : plugInDialogDontDisplay;
  RunContext context;
  context.ownerWindow = ownerWindowOf(request);
  context.colours.foreground = colourOf(request, Field::foregroundColour);
  context.colours.background = colourOf(request, Field::backgroundColour);
  // Progress and cancel go through the block the library watches while the run goes on.
  const auto controlSection = request.integer(Field::controlSection);
  auto* control = controlSection
                      ? reinterpret_cast<WorkerControl*>(state_->controlView.map(
                            reinterpret_cast<HANDLE>(static_cast<intptr_t>(*controlSection)), workerControlBytes))
                      : nullptr;
  // The library is still copying rows in, and only the block says how far it got.
  if (controlSection && control == nullptr) return reply(RunKind::outOfMemory);
  RunCallbacks callbacks;
  if (control != nullptr) {
    callbacks.progress = reportToLibrary;
    callbacks.progressUser = control;
    callbacks.abort = noteAbortTest;
    callbacks.abortUser = control;
  }
  RunMonitor monitor(callbacks, control != nullptr ? &control->cancel : nullptr,
                     request.text(Field::filterName).value_or(std::string()));
  if (control != nullptr) {
    context.monitor = &monitor;
    context.rowsReady = &control->rowsReady;
    monitor.countSignsIn(&control->signs);
  }
  // Under a limit of silence the library reads the signs in the block; the plug-in's dialog is
  // one while it shows, looked for a tenth of the limit apart (within 20 ms and 1 s).
  const int64_t silenceLimit = control != nullptr ? request.integer(Field::silenceLimit).value_or(0) : 0;
  const worker::windowwatch::Scope windows(GetCurrentThreadId(), silenceLimit > 0 ? &control->signs : nullptr,
                                           static_cast<DWORD>(std::clamp<int64_t>(silenceLimit / 10, 20, 1000)));
  if (const auto centre = request.integer(Field::centreColour); centre && *centre >= 0 && *centre <= 0xFFFFFF)
    context.givenCentre = *centre;
  if (room) {
    context.outputRoom = pixels + outputOffset;
    context.outputRoomBytes = outputBytes;
  }
  run::pixels::ImageView image;
  if (!describedImage(request, pixels, static_cast<size_t>(*byteCount), &image)) return reply(RunKind::refusedImage);
  const RunOutcome result = runFilter(context, instance, image);
  if (!heapsIntact()) {
    RunOutcome damaged = RunOutcome::of(RunKind::faulted);
    damaged.fault.code = heapCorruptionCode;
    return reply(damaged);
  }
  Writer out = reply(result);
  if (result.completed() && context.resultInOutputCopy) out.integer(Field::resultOffset, outputOffset);
  addParameters(out, *instance);
  return out;
}

Writer WorkerRequests::restore(const Message& request) {
  FilterInstance* instance = instanceOf(state_->instances, request);
  if (instance == nullptr) return reply(RunKind::noInstance);
  if (instance->entry == nullptr) return reply(RunKind::noEntryPoint);
  const auto bytes = request.bytes(Field::parameterBytes).value_or(std::span<const std::byte>());
  const auto descriptorBytes = request.bytes(Field::descriptor);
  if (bytes.size() > 0x7FFFFFFF || (descriptorBytes && !suites::descriptorformat::isWellFormed(*descriptorBytes))) {
    return reply(RunKind::malformed);
  }
  const int64_t kind = request.integer(Field::parameterKind).value_or(0);
  if (kind < 0 || kind > 0x7FFFFFFF || !suites::parameterblock::isKind(static_cast<int32_t>(kind)))
    return reply(RunKind::malformed);
  std::vector<std::byte> descriptor;
  if (descriptorBytes) descriptor.assign(descriptorBytes->begin(), descriptorBytes->end());
  Writer out = reply(restoreParameters(instance, reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()), descriptorBytes ? &descriptor : nullptr,
                                       static_cast<suites::parameterblock::Kind>(kind)));
  addParameters(out, *instance);
  return out;
}

Writer WorkerRequests::unload(const Message& request) {
  FilterInstance* instance = instanceOf(state_->instances, request);
  if (instance == nullptr) return reply(RunKind::noInstance);
  // Released but kept in place, so that the numbers of later instances stay as handed out.
  const unsigned faultsBefore = moduleCodeFaults();
  instance->module.reset();
  instance->entry = nullptr;
  Writer out = reply(RunKind::completed);
  if (moduleCodeFaults() != faultsBefore) out.integer(Field::damaged, 1);
  return out;
}

// The about selector, as the library sends it in its own process; the module is loaded for the
// call only. A fault leaves the module loaded and the worker to be ended, as after a run.
Writer WorkerRequests::about(const Message& request) {
  const auto modulePath = request.text(Field::modulePath);
  const auto entryPoint = request.text(Field::entryPoint);
  if (!modulePath || !entryPoint) return reply(RunKind::malformed);
  const AboutResult result = callAbout(*modulePath, *entryPoint, static_cast<HWND>(ownerWindowOf(request)));
  Writer out = reply(result.outcome);
  if (result.outcome.completed()) out.integer(Field::aboutShown, result.shown ? 1 : 0);
  return out;
}

}  // namespace worker::workerrequests
