// Work that takes a given amount of the calling thread's processor time, shared by the --jobs
// benchmark's filter and by the trivial program it is compared with.
#ifndef FILTERHOST_BENCH_BUSYWORK_H
#define FILTERHOST_BENCH_BUSYWORK_H

#include <windows.h>

#include <cstdint>

inline double threadSeconds() {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  const uint64_t ticks = (uint64_t{user.dwHighDateTime} << 32 | user.dwLowDateTime) +
                         (uint64_t{kernel.dwHighDateTime} << 32 | kernel.dwLowDateTime);
  return static_cast<double>(ticks) / 1e7;
}

// Processor time, not wall time: on a loaded machine the work stays the same. Under Wine each
// GetThreadTimes is a request to the Wine server, which reads the time from /proc (in 10 ms
// steps), so the clock is read after a few milliseconds of work: read more often, many
// processes reading it at once would queue at the one server instead of computing.
inline void computeFor(double seconds) {
  const double until = threadSeconds() + seconds;
  volatile uint32_t state = 1;
  while (threadSeconds() < until)
    for (int i = 0; i < 4000000; ++i) state = state * 1664525u + 1013904223u;
}

#endif
