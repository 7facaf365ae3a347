// --jobs: a batch spread over worker processes of this program, each with its own filter host.
// The workers are started before the caller checks the inputs, scans the folder and filters the
// first image, so that their start-up overlaps all of that and any dialog the image shows; they
// then load the folder from the caller's catalog cache and restore one saved state, so every
// image gets the same settings without a dialog.
#ifndef APPLY_FILTER_PARALLELBATCH_H
#define APPLY_FILTER_PARALLELBATCH_H

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CommandLine.h"

struct BatchImage {
  std::string typed;   // the input as the user named it, for messages
  std::string input;   // absolute
  std::string output;  // absolute
};

class WorkerPool {
 public:
  // Starts `count` workers (from threads of their own, while the caller goes on); each waits for
  // start(), then loads options' plug-in folder as the batch did, from the catalog cache file
  // catalogCache (written by then) when it is not empty.
  WorkerPool(const Options& options, const std::string& catalogCache, std::vector<BatchImage> images,
             int count);
  // Stops the handing out, lets the images in flight finish, and ends and waits for every worker.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Every worker restores the saved state file, then takes images[first..] in input order, one
  // at a time, whenever it is free. The file must stay until the pool is gone.
  void start(const std::string& stateFile, size_t first);
  // Waits for the images from `first` on and calls done(i, milliseconds, note) for each in
  // input order, note being what filterImage returned in the worker. The first failure stops the handing out; the images in flight finish, and the first
  // failing image in input order is thrown as its ToolError, as a serial run would report it.
  void finish(const std::function<void(size_t, long long, const std::string&)>& done);

 private:
  struct Result {
    bool ok = false;
    long long milliseconds = 0;
    std::string note;
    int exitCode = 1;
    std::string subject;
    std::string cause;
  };
  void serve();
  Result parseResult(const std::string& line, size_t index) const;

  std::wstring commandStart_;
  std::vector<BatchImage> images_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::string> stateFile_;  // set by start()
  size_t first_ = 0;
  size_t next_ = 0;      // the next image to hand out
  bool stop_ = false;    // no more images are handed out
  std::string startFailure_;  // why a worker could not be started
  std::vector<std::optional<Result>> results_;
  std::vector<std::thread> servers_;
};

// The number of processors, the default for --jobs.
int processorCount();

// The worker's side: loads --plugins, restores the state the first line names, then filters
// each image the parent sends until it closes the pipe. Started as "apply-filter batch-worker";
// not for users.
int runBatchWorker(const Options& options);

#endif
