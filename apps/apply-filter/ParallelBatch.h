// --jobs: a batch spread over worker processes of this program, each with its own filter host,
// and this process itself. The workers are started before the caller checks the inputs, scans
// the folder and filters the first image, so that their start-up overlaps all of that and any
// dialog the image shows; they then load the folder from the caller's catalog cache and restore
// one saved state, so every image gets the same settings without a dialog. The caller takes the
// next image too whenever it is free, as a worker does.
#ifndef APPLY_FILTER_PARALLELBATCH_H
#define APPLY_FILTER_PARALLELBATCH_H

#include <windows.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CommandLine.h"
#include "ToolError.h"

struct BatchImage {
  std::string typed;   // the input as the user named it, for messages
  std::string input;   // absolute
  std::string output;  // absolute
};

class WorkerPool {
 public:
  // Starts `count` workers (from threads of their own, a few at a time, while the caller goes
  // on); each waits for start(), then loads options' plug-in folder as the batch did, from the
  // catalog cache file catalogCache (written by then) when it is not empty.
  WorkerPool(const Options& options, const std::string& catalogCache, std::vector<BatchImage> images, int count);
  // Stops the handing out and ends every worker: a batch that reported all its images lets the
  // workers end as they are told; one that stopped (a failure, a cancel, an error of the caller)
  // ends them at once, since nothing they still make is kept. Then removes the staged outputs of
  // the images not reported, so that nothing after the image that stopped the batch is left.
  ~WorkerPool();
  // For a process about to end from another thread while its main thread is stuck in image
  // `hung` (a run that hangs in it): the images before it are waited for and reported as
  // finish() does, up to a failure; then every worker is ended and the staged outputs from there
  // on removed.
  void abandonAt(size_t hung, const std::function<void(size_t, long long, const std::string&)>& done);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Every worker restores the saved state file, then takes images[first..] in input order, one
  // at a time, whenever it is free. The file must stay until the pool is gone. filterName names
  // the filter in the line of a batch cancelled by Ctrl+C.
  void start(const std::string& stateFile, size_t first, const std::string& filterName);
  // Where image `index` is written when it is done: beside its output, under a name of this
  // process's. report() and finish() rename it over the output when the image's turn comes, so
  // that an output appears only when every image before it was written.
  std::string stagingName(size_t index) const;
  // The caller's own share: the next image to filter, taken as a worker takes one; none when
  // every image is handed out or the batch stopped. Its outcome goes to succeeded() or failed().
  std::optional<size_t> claim();
  void succeeded(size_t index, long long milliseconds, const std::string& note);
  void failed(size_t index, const ToolError& error);

  // What a done image is told by: done(i, milliseconds, note), note being what filterImage
  // returned for it.
  using Done = std::function<void(size_t, long long, const std::string&)>;
  // Calls done for the images from `first` on whose outcome is known, in input order, up to the
  // first one still running; returns at once.
  void report(const Done& done);
  // Waits for the remaining images and calls done for each in input order, after renaming its
  // output into place. The first failure stops the handing out and the first failing image in
  // input order is thrown as its ToolError, as a serial run would report it (by report() too,
  // when it reaches it); the images after it are never renamed into place. A Ctrl+C stops the
  // batch at the first image in input order not yet done, thrown as cancelled.
  void finish(const Done& done);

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
  void settle(size_t index, Result result);
  // Ends the running workers when the batch did not report every image; waits for them when wait.
  void endWorkers(bool wait);
  void removeStagedOutputs();
  // Renames image index's staged output over its output; throws ToolError when it cannot.
  void commit(size_t index) const;
  // Reports the images from reported_ on, waiting for each when wait, else up to the first
  // unknown one.
  void reportInOrder(const Done& done, bool wait);
  Result parseResult(const std::string& line, size_t index, const std::string& secret) const;

  std::wstring workerArguments_;  // a worker's command line after its own path
  std::vector<BatchImage> images_;
  std::string filterName_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::string> stateFile_;  // set by start()
  size_t first_ = 0;
  size_t next_ = 0;      // the next image to hand out
  size_t reported_ = 0;  // the next image to report
  // Workers being started: under Wine a start is mostly requests to the one Wine server, and
  // fifteen starting at once all finish late together, while a few at a time come into the
  // batch one after the other from the first tenth of a second on.
  static constexpr int startingAtOnce = 6;
  int starting_ = 0;
  bool stop_ = false;         // no more images are handed out
  std::string startFailure_;  // why a worker could not be started
  std::vector<std::optional<Result>> results_;
  std::vector<HANDLE> running_;  // the processes of the workers that have not ended yet
  std::vector<std::thread> servers_;
};

// The number of processors, the default for --jobs.
int processorCount();

// The worker's side: loads --plugins, restores the state the first line names, then filters
// each image the parent sends until it closes the pipe. Started as "apply-filter batch-worker";
// not for users.
int runBatchWorker(const Options& options);

#endif
