// Worker processes for --jobs. Each worker gets two inherited pipes, named on its command line.
// The job pipe carries "state TAB file" once, then "index TAB input as typed TAB input TAB
// output TAB staging name" lines (the image is written under the staging name, in the output's
// format); the result pipe "started" once the worker has started, then "ok TAB index TAB ms
// TAB note" or "fail TAB index TAB exit code TAB subject TAB cause" for each job. Before all of
// it the parent sends "hello TAB secret", and every line of the worker's starts with the secret
// and a tab; each side checks that the other ends of the pipes are the other's (WorkerPipes.h). A worker that
// could not load the folder or the state answers each job with that failure, so the user reads
// its cause rather than that a process ended.
#include "ParallelBatch.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <memory>

#include "ImageJob.h"
#include "FileSystem.h"
#include "FilterSession.h"
#include "Interrupt.h"
#include "Leftovers.h"
#include "StateFile.h"
#include "ToolError.h"
#include "Wic.h"
#include "WorkerPipes.h"
#include "support/ChildProcess.h"
#include "support/WideText.h"
#include "support/Win32Handles.h"

namespace {
// #RRGGBB, as the option takes it.
std::wstring colourText(int rgb) {
  wchar_t text[8];
  std::swprintf(text, 8, L"#%06X", static_cast<unsigned>(rgb));
  return text;
}
}  // namespace

WorkerPool::WorkerPool(const Options& options, const std::string& catalogCache, std::vector<BatchImage> images,
                       int count)
    : images_(std::move(images)), results_(images_.size()) {
  // The workers see the catalog the first image was filtered from.
  workerArguments_ =
      L"batch-worker --plugins " +
      support::childprocess::quoted(support::toWide(files::absolutePath(options.plugins))) +
      (options.recursive ? L" --recursive" : L"") + (options.isolate ? L" --isolate" : L"") +
      (options.mask ? L" --mask " + support::childprocess::quoted(support::toWide(files::absolutePath(*options.mask)))
                    : L"") +
      (options.quality ? L" --quality " + std::to_wstring(*options.quality) : L"") +
      (options.foreground ? L" --foreground " + colourText(*options.foreground) : L"") +
      (options.background ? L" --background " + colourText(*options.background) : L"") + L" --timeout " +
      std::to_wstring(options.timeout.value_or(defaultTimeoutSeconds)) +
      (options.tiffCompression ? L" --tiff-compression " + support::toWide(*options.tiffCompression) : L"");
  if (!catalogCache.empty())
    workerArguments_ += L" --catalog-cache " + support::childprocess::quoted(support::toWide(catalogCache));
  // Under Wine a process takes tens of milliseconds to start, most of it spent waiting: started
  // one after the other, the last of many workers would begin long after the first.
  for (int i = 0; i < count; ++i) servers_.emplace_back(&WorkerPool::serve, this);
}

WorkerPool::~WorkerPool() {
  endWorkers(false);
  changed_.notify_all();
  for (std::thread& server : servers_) server.join();
  // Every worker has ended: nothing writes a staged file any more.
  removeStagedOutputs();
}

void WorkerPool::abandonAt(size_t hung, const Done& done) {
  for (; reported_ < hung && reported_ < images_.size(); ++reported_) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return results_[reported_].has_value() || (stop_ && reported_ >= next_); });
    if (!results_[reported_] || !results_[reported_]->ok) break;
    const Result result = *results_[reported_];
    lock.unlock();
    try {
      commit(reported_);
    } catch (const ToolError&) {
      break;
    }
    done(reported_, result.milliseconds, result.note);
  }
  endWorkers(true);
  removeStagedOutputs();
}

void WorkerPool::endWorkers(bool wait) {
  std::vector<HANDLE> ended;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    // Whatever the workers are filtering now comes after the image that stopped the batch.
    if (reported_ < images_.size())
      for (HANDLE process : running_) {
        TerminateProcess(process, exitCancelled);
        if (wait) ended.push_back(process);
      }
    // Their servers close the handles once they see the ends; these waits come first.
    if (!ended.empty())
      WaitForMultipleObjects(static_cast<DWORD>(std::min<size_t>(ended.size(), MAXIMUM_WAIT_OBJECTS)), ended.data(),
                             TRUE, 5000);
  }
}

void WorkerPool::removeStagedOutputs() {
  for (size_t i = reported_; i < images_.size(); ++i) {
    const std::wstring staged = support::toWide(stagingName(i));
    DeleteFileW(staged.c_str());
    // A worker ended while it wrote leaves its partial file of the staged one.
    WIN32_FIND_DATAW found;
    const std::wstring pattern = staged + L".apply-filter-*.partial";
    const support::win32::FindHandle search(FindFirstFileW(pattern.c_str(), &found));
    if (!search) continue;
    const std::wstring folder = staged.substr(0, staged.find_last_of(L'\\') + 1);
    do DeleteFileW((folder + found.cFileName).c_str());
    while (FindNextFileW(search.get(), &found));
  }
}

void WorkerPool::start(const std::string& stateFile, size_t first, const std::string& filterName) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stateFile_ = stateFile;
    filterName_ = filterName;
    first_ = next_ = reported_ = first;
  }
  changed_.notify_all();
}

std::string WorkerPool::stagingName(size_t index) const {
  return images_[index].output + "." + leftovers::ownMark() + ".staged";
}

void WorkerPool::commit(size_t index) const {
  const BatchImage& image = images_[index];
  if (!MoveFileExW(support::toWide(stagingName(index)).c_str(), support::toWide(image.output).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    throw ToolError(image.output, "cannot write: " + files::errorText(GetLastError()));
}

WorkerPool::Result WorkerPool::parseResult(const std::string& line, size_t index, const std::string& secret) const {
  std::vector<std::string> parts = fields(line);
  // A line without the worker's secret is not the worker's.
  if (parts.empty() || parts[0] != secret)
    parts.clear();
  else
    parts.erase(parts.begin());
  Result result;
  if (parts.size() == 4 && parts[0] == "ok" && parts[1] == std::to_string(index)) {
    result.ok = true;
    result.milliseconds = std::atoll(parts[2].c_str());
    result.note = parts[3];
  } else if (parts.size() == 5 && parts[0] == "fail" && parts[1] == std::to_string(index)) {
    result.exitCode = std::atoi(parts[2].c_str());
    result.subject = parts[3];
    result.cause = parts[4];
  } else {
    result.subject = images_[index].typed;
    result.cause = "a worker process answered out of turn";
  }
  return result;
}

void WorkerPool::serve() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // A batch that failed, or whose images are all handed out, starts no more.
    auto needless = [&] { return stop_ || next_ >= images_.size(); };
    changed_.wait(lock, [&] { return needless() || starting_ < startingAtOnce; });
    if (needless()) return;
    ++starting_;
  }
  WorkerProcess worker;
  try {
    worker = startWorkerProcess(workerArguments_);
  } catch (const ToolError& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (startFailure_.empty()) startFailure_ = error.cause;
    stop_ = true;
    --starting_;
    changed_.notify_all();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_.push_back(worker.process.get());
  }
  // Its first line says it has started (or its end that it never will); a line that is not
  // its own leaves it out of the batch.
  LineReader replies(worker.results.get());
  const std::optional<std::string> greeting = replies.next();
  const bool greeted = greeting && *greeting == worker.secret + "\tstarted";
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --starting_;
  }
  changed_.notify_all();
  std::string stateFile;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return stop_ || stateFile_.has_value(); });
    // A worker that came too late for any image ends without loading the folder.
    if (greeted && stateFile_ && !stop_ && next_ < images_.size()) stateFile = *stateFile_;
  }
  if (!stateFile.empty() && writeLine(worker.jobs.get(), "state\t" + stateFile)) {
    for (;;) {
      size_t index = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (interrupt::requested()) stop_ = true;
        if (stop_ || next_ >= images_.size()) break;
        index = next_++;
      }
      const BatchImage& image = images_[index];
      std::optional<std::string> reply;
      if (writeLine(worker.jobs.get(), std::to_string(index) + "\t" + image.typed + "\t" + image.input + "\t" +
                                           image.output + "\t" + stagingName(index)))
        reply = replies.next();
      Result result;
      if (reply) {
        result = parseResult(*reply, index, worker.secret);
      } else {
        result.subject = image.typed;
        result.cause = "the worker process filtering it ended unexpectedly";
      }
      settle(index, std::move(result));
    }
  }
  // The end of its job pipe ends the worker.
  worker.jobs.reset();
  WaitForSingleObject(worker.process.get(), INFINITE);
  std::lock_guard<std::mutex> lock(mutex_);
  running_.erase(std::find(running_.begin(), running_.end(), worker.process.get()));
}

void WorkerPool::settle(size_t index, Result result) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!result.ok) stop_ = true;
  results_[index] = std::move(result);
  changed_.notify_all();
}

std::optional<size_t> WorkerPool::claim() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (interrupt::requested()) stop_ = true;
  if (stop_ || next_ >= images_.size()) return std::nullopt;
  return next_++;
}

void WorkerPool::succeeded(size_t index, long long milliseconds, const std::string& note) {
  Result result;
  result.ok = true;
  result.milliseconds = milliseconds;
  result.note = note;
  settle(index, std::move(result));
}

void WorkerPool::failed(size_t index, const ToolError& error) {
  Result result;
  result.exitCode = error.exitCode;
  result.subject = error.subject;
  result.cause = error.cause;
  settle(index, std::move(result));
}

void WorkerPool::report(const Done& done) { reportInOrder(done, false); }

void WorkerPool::finish(const Done& done) { reportInOrder(done, true); }

void WorkerPool::reportInOrder(const Done& done, bool wait) {
  for (; reported_ < images_.size(); ++reported_) {
    std::unique_lock<std::mutex> lock(mutex_);
    // An image handed out gets its result; one never handed out (after a failure) none.
    auto known = [&] { return results_[reported_].has_value() || (stop_ && reported_ >= next_); };
    // A Ctrl+C stops the batch at the first image not done: those in flight are not waited for
    // (their workers are ended), as a serial run would have stopped at it.
    for (;;) {
      if (known()) break;
      if (!wait) return;
      if (interrupt::requested()) {
        stop_ = true;
        ToolError error(images_[reported_].typed, "filter '" + filterName_ + "' was cancelled; nothing was written");
        error.exitCode = exitCancelled;
        throw error;
      }
      changed_.wait_for(lock, std::chrono::milliseconds(100));
    }
    if (!results_[reported_]) {
      ToolError error("", startFailure_.empty() ? "a worker process stopped the batch"
                                                : "cannot start a worker process: " + startFailure_);
      throw error;
    }
    Result result = *results_[reported_];
    lock.unlock();
    if (!result.ok) {
      ToolError error(result.subject, result.cause);
      error.exitCode = result.exitCode;
      throw error;
    }
    commit(reported_);
    done(reported_, result.milliseconds, result.note);
  }
}

int processorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

namespace {

// The job a batch worker is on, for the failure line of a run that hangs in its process.
struct HangReportTo {
  HANDLE results = nullptr;
  std::string secret;
  std::string index;
};

void reportHang(void* context, const std::string& subject, const std::string& cause) {
  const auto* to = static_cast<const HangReportTo*>(context);
  writeLine(to->results, to->secret + "\tfail\t" + to->index + "\t1\t" + oneField(subject) + "\t" + oneField(cause));
}

}  // namespace

int runBatchWorker(const Options& options) {
  HANDLE jobs = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(options.jobsFrom));
  HANDLE results = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(options.resultsTo));
  HangReportTo hangReport{results, "", ""};
  // The worker starts while the parent checks the inputs and scans the folder: the imaging
  // component loads now, the folder (from the parent's catalog cache, written by then) once the
  // state arrives. A failure is told with each job.
  try {
    joinMultiThreadedApartment();
    wicFactory();
  } catch (const ToolError&) {
    // Told by the first image that needs it.
  }
  // The parent's greeting first, over pipes whose other ends are the parent's.
  LineReader requests(jobs);
  const std::optional<std::string> hello = requests.next();
  const std::vector<std::string> helloLine = hello ? fields(*hello) : std::vector<std::string>{};
  if (helloLine.size() != 2 || helloLine[0] != "hello" || !pipesComeFrom(jobs, results, parentProcessId())) return 1;
  const std::string secret = helloLine[1];
  hangReport.secret = secret;
  if (!writeLine(results, secret + "\tstarted")) return 1;
  const std::optional<std::string> first = requests.next();
  if (!first) return 0;  // the batch ended before it needed this worker
  const std::vector<std::string> stateLine = fields(*first);
  if (stateLine.size() != 2 || stateLine[0] != "state") return 1;
  std::unique_ptr<FilterSession> session;
  std::optional<ToolError> setupFailure;
  ImageSettings settings;
  try {
    session = std::make_unique<FilterSession>(options.plugins, options.recursive, false, options.isolate,
                                              options.catalogCache.value_or(""));
    session->setColours(options.foreground, options.background);
    // A hang in this process ends it: the parent hears of it as the image's failure first.
    session->limitRuns(options.timeout.value_or(defaultTimeoutSeconds), reportHang, &hangReport);
    const SavedState saved = readStateFile(stateLine[1]);
    session->restore(stateLine[1], saved.blob, saved.filterName);
    settings = imageSettings(options, *session);
  } catch (const ToolError& error) {
    setupFailure = error;
  }
  while (const std::optional<std::string> request = requests.next()) {
    const std::vector<std::string> parts = fields(*request);
    if (parts.size() != 5) return 1;
    hangReport.index = parts[0];
    const auto started = std::chrono::steady_clock::now();
    std::string reply;
    try {
      if (setupFailure) throw *setupFailure;
      const std::string note = filterImage(*session, parts[1], parts[2], parts[3], settings, parts[4]);
      const auto elapsed =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
      reply = "ok\t" + parts[0] + "\t" + std::to_string(elapsed.count()) + "\t" + oneField(note);
    } catch (const ToolError& error) {
      reply = "fail\t" + parts[0] + "\t" + std::to_string(error.exitCode) + "\t" + oneField(error.subject) + "\t" +
              oneField(error.cause);
    } catch (const std::bad_alloc&) {
      reply = "fail\t" + parts[0] + "\t1\t" + parts[1] + "\tout of memory";
    }
    if (!writeLine(results, secret + "\t" + reply)) return 1;
  }
  return 0;
}
