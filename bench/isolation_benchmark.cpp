// Times runs out of process against the same runs in process, in one program: the per-call cost
// of the worker round trip (the do-nothing filter on 64 x 64), and a copy-through of a large
// image, whose pixels cross in a shared section (target: within 1.2 x of in process). Neither
// counts the worker's start, which is timed on its own: the first call of a fresh host object.
// The do-nothing call also runs under a worker timeout (apply-filter's default of 300 s), which
// has the worker watch for the plug-in's windows during each run.
//   isolation_benchmark [side] [calls] [rounds]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "filterhost/filterhost_c.h"

namespace {

using bench::median;
using bench::seconds;

struct Host {
  filterhost_host* host;
  explicit Host(bool outOfProcess, unsigned limitMs = 0) : host(filterhost_create()) {
    if (outOfProcess) filterhost_set_isolation(host, FILTERHOST_ISOLATION_OUT_OF_PROCESS);
    filterhost_set_worker_timeout(host, limitMs);
  }
  ~Host() { filterhost_destroy(host); }
  bool choose(const char* name) {
    const int index = bench::indexOfFilter(host, name);
    return index >= 0 && filterhost_select_filter(host, index);
  }
};

// Seconds per call of `calls` reapplies, or a negative number when a run failed.
double perCall(Host& host, std::vector<unsigned char>& pixels, int side, int calls) {
  filterhost_image image{static_cast<int>(pixels.size()), side, side, pixels.data()};
  const double start = seconds();
  for (int i = 0; i < calls; ++i) {
    if (!filterhost_reapply(host.host, &image)) {
      std::fprintf(stderr, "run failed: %s\n", filterhost_last_error(host.host));
      return -1;
    }
  }
  return (seconds() - start) / calls;
}

struct Figures {
  double inProcess, outOfProcess;
};

// Alternating rounds after one warm-up round of each (which also starts the worker); the first
// host runs in process unless limitMs is given, then out of process with that worker timeout.
Figures compare(const char* filter, int side, int calls, int rounds, bool checkCopy, unsigned limitMs = 0) {
  Host local(limitMs != 0, limitMs), isolated(true);
  if (!local.choose(filter) || !isolated.choose(filter)) {
    std::fprintf(stderr, "no filter '%s' in %s\n", filter, bench::fixtureFolder().c_str());
    std::exit(1);
  }
  std::vector<unsigned char> pixels(static_cast<size_t>(side) * side * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7 + i / 4099);
  const std::vector<unsigned char> original = pixels;
  std::vector<double> in, out;
  for (int round = 0; round <= rounds; ++round) {
    const double a = perCall(local, pixels, side, calls);
    const double b = perCall(isolated, pixels, side, calls);
    if (a < 0 || b < 0) std::exit(1);
    if (checkCopy && pixels != original) {
      std::fprintf(stderr, "%s changed the image\n", filter);
      std::exit(1);
    }
    if (round == 0) continue;
    in.push_back(a);
    out.push_back(b);
  }
  return {median(in), median(out)};
}

// Seconds for the first reapply of a fresh out-of-process host (the worker's start, the module's
// load in it and one run), median of rounds.
double firstCall(int rounds) {
  std::vector<unsigned char> pixels(64 * 64 * 3, 128);
  filterhost_image image{static_cast<int>(pixels.size()), 64, 64, pixels.data()};
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    Host fresh(true);
    if (!fresh.choose("Do Nothing")) std::exit(1);
    const double start = seconds();
    if (!filterhost_reapply(fresh.host, &image)) {
      std::fprintf(stderr, "run failed: %s\n", filterhost_last_error(fresh.host));
      std::exit(1);
    }
    times.push_back(seconds() - start);
  }
  return median(times);
}

}  // namespace

int main(int argc, char** argv) {
  const int side = argc > 1 ? std::atoi(argv[1]) : 4096;
  const int calls = argc > 2 ? std::atoi(argv[2]) : 500;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
  if (side < 1 || calls < 1 || rounds < 1) {
    std::fprintf(stderr, "usage: isolation_benchmark [side] [calls] [rounds]\n");
    return 2;
  }
  filterhost_host* loader = filterhost_create();
  filterhost_load_filters(loader, bench::fixtureFolder().c_str());

  const Figures call = compare("Do Nothing", 64, calls, rounds, false);
  std::printf(
      "do-nothing 64 x 64, per call: in process %.1f us, out of process %.1f us, ratio %.2f, "
      "overhead %.1f us\n",
      call.inProcess * 1e6, call.outOfProcess * 1e6, call.outOfProcess / call.inProcess,
      (call.outOfProcess - call.inProcess) * 1e6);
  const Figures limited = compare("Do Nothing", 64, calls, rounds, false, 300000);
  std::printf("do-nothing 64 x 64 out of process, per call: under a 300 s worker timeout %.1f us, without %.1f us\n",
              limited.inProcess * 1e6, limited.outOfProcess * 1e6);
  const double first = firstCall(rounds);
  std::printf("worker start-up: first call of a fresh host %.1f ms (the start, the module's load and one run)\n",
              first * 1e3);
  const Figures copy = compare("Copy Through Strips", side, 1, rounds, true);
  std::printf("copy-through %d x %d: in process %.1f ms, out of process %.1f ms, ratio %.2f (target <= 1.20)\n", side,
              side, copy.inProcess * 1e3, copy.outOfProcess * 1e3, copy.outOfProcess / copy.inProcess);

  filterhost_unload_filters(loader);
  filterhost_destroy(loader);
  return 0;
}
