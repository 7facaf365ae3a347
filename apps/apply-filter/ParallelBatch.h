// --jobs: a batch spread over worker processes of this program, each with its own filter host.
// The caller filters the first image itself (where the filter may ask for its settings), then
// hands the workers the saved state, so every image gets the same settings without a dialog.
#ifndef APPLY_FILTER_PARALLELBATCH_H
#define APPLY_FILTER_PARALLELBATCH_H

#include <functional>
#include <string>
#include <vector>

#include "CommandLine.h"

struct BatchImage {
  std::string typed;   // the input as the user named it, for messages
  std::string input;   // absolute
  std::string output;  // absolute
};

// Filters images[first..] in `workers` processes that scan options' plug-in folder as the
// batch did and restore the saved state file. Images are
// handed out in order, one at a time, to whichever worker is free; done(i, milliseconds) is
// called for each finished image in input order. The first failure stops the handing out; the
// images in flight finish, and the first failing image in input order is thrown as its ToolError,
// as a serial run would report it.
void runInWorkers(const Options& options, const std::string& stateFile, const std::vector<BatchImage>& images,
                  size_t first, int workers, const std::function<void(size_t, long long)>& done);

// The number of processors, the default for --jobs.
int processorCount();

// The worker's side: restores --state, then filters each image the parent sends until it
// closes the pipe. Started as "apply-filter batch-worker"; not for users.
int runBatchWorker(const Options& options);

#endif
