// Worker processes for --jobs. Each worker gets two inherited pipes, named on its command line.
// The job pipe carries "state TAB file" once, then "index TAB input as typed TAB input TAB
// output" lines; the result pipe "started" once the worker has started, then "ok TAB index TAB ms
// TAB note" or "fail TAB index TAB exit code TAB subject TAB cause" for each job. A worker that
// could not load the folder or the state answers each job with that failure, so the user reads
// its cause rather than that a process ended.
#include "ParallelBatch.h"

#include <windows.h>

#include <chrono>
#include <memory>

#include "Commands.h"
#include "FileSystem.h"
#include "FilterSession.h"
#include "StateFile.h"
#include "ToolError.h"
#include "Utf8.h"
#include "Wic.h"
#include "WorkerPipes.h"

WorkerPool::WorkerPool(const Options& options, const std::string& catalogCache, std::vector<BatchImage> images,
                       int count)
    : images_(std::move(images)), results_(images_.size()) {
  // The workers see the catalog the first image was filtered from.
  commandStart_ = quoted(ownExecutable()) + L" batch-worker --plugins " +
                  quoted(widen(files::absolutePath(options.plugins))) + (options.recursive ? L" --recursive" : L"") +
                  (options.isolate ? L" --isolate" : L"") +
                  (options.mask ? L" --mask " + quoted(widen(files::absolutePath(*options.mask))) : L"") +
                  (options.quality ? L" --quality " + std::to_wstring(*options.quality) : L"") +
                  (options.tiffCompression ? L" --tiff-compression " + widen(*options.tiffCompression) : L"");
  if (!catalogCache.empty()) commandStart_ += L" --catalog-cache " + quoted(widen(catalogCache));
  // Under Wine a process takes tens of milliseconds to start, most of it spent waiting: started
  // one after the other, the last of many workers would begin long after the first.
  for (int i = 0; i < count; ++i) servers_.emplace_back(&WorkerPool::serve, this);
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& server : servers_) server.join();
}

void WorkerPool::start(const std::string& stateFile, size_t first) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stateFile_ = stateFile;
    first_ = next_ = reported_ = first;
  }
  changed_.notify_all();
}

WorkerPool::Result WorkerPool::parseResult(const std::string& line, size_t index) const {
  const std::vector<std::string> parts = fields(line);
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
    worker = startWorkerProcess(commandStart_);
  } catch (const ToolError& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (startFailure_.empty()) startFailure_ = error.cause;
    stop_ = true;
    --starting_;
    changed_.notify_all();
    return;
  }
  // Its first line says it has started (or its end that it never will).
  LineReader replies(worker.results.get());
  replies.next();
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
    if (stateFile_ && !stop_ && next_ < images_.size()) stateFile = *stateFile_;
  }
  if (!stateFile.empty() && writeLine(worker.jobs.get(), "state\t" + stateFile)) {
    for (;;) {
      size_t index = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_ || next_ >= images_.size()) break;
        index = next_++;
      }
      const BatchImage& image = images_[index];
      std::optional<std::string> reply;
      if (writeLine(worker.jobs.get(),
                    std::to_string(index) + "\t" + image.typed + "\t" + image.input + "\t" + image.output))
        reply = replies.next();
      Result result;
      if (reply) {
        result = parseResult(*reply, index);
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
}

void WorkerPool::settle(size_t index, Result result) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!result.ok) stop_ = true;
  results_[index] = std::move(result);
  changed_.notify_all();
}

std::optional<size_t> WorkerPool::claim() {
  std::lock_guard<std::mutex> lock(mutex_);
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
    if (!wait && !known()) return;
    changed_.wait(lock, known);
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
    done(reported_, result.milliseconds, result.note);
  }
}

int processorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

int runBatchWorker(const Options& options) {
  HANDLE jobs = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(options.jobsFrom));
  HANDLE results = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(options.resultsTo));
  // The worker starts while the parent checks the inputs and scans the folder: the imaging
  // component loads now, the folder (from the parent's catalog cache, written by then) once the
  // state arrives. A failure is told with each job.
  try {
    joinMultiThreadedApartment();
    wicFactory();
  } catch (const ToolError&) {
    // Told by the first image that needs it.
  }
  if (!writeLine(results, "started")) return 1;
  LineReader requests(jobs);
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
    const SavedState saved = readStateFile(stateLine[1]);
    session->restore(stateLine[1], saved.blob, saved.filterName);
    settings = imageSettings(options, *session);
  } catch (const ToolError& error) {
    setupFailure = error;
  }
  while (const std::optional<std::string> request = requests.next()) {
    const std::vector<std::string> parts = fields(*request);
    if (parts.size() != 4) return 1;
    const auto started = std::chrono::steady_clock::now();
    std::string reply;
    try {
      if (setupFailure) throw *setupFailure;
      const std::string note = filterImage(*session, parts[1], parts[2], parts[3], settings);
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - started);
      reply = "ok\t" + parts[0] + "\t" + std::to_string(elapsed.count()) + "\t" + oneField(note);
    } catch (const ToolError& error) {
      reply = "fail\t" + parts[0] + "\t" + std::to_string(error.exitCode) + "\t" + oneField(error.subject) + "\t" +
              oneField(error.cause);
    } catch (const std::bad_alloc&) {
      reply = "fail\t" + parts[0] + "\t1\t" + parts[1] + "\tout of memory";
    }
    if (!writeLine(results, reply)) return 1;
  }
  return 0;
}
