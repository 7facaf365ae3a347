// Reads the process's private byte count through the kernel's process-memory query.
#include "soak/ProcessMemory.h"

#include <windows.h>
#include <psapi.h>

int64_t privateBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(),
                               reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters)) {
    return 0;
  }
  // PrivateUsage is the committed private memory. Wine leaves it 0 and reports the process's
  // resident anonymous memory as PagefileUsage, which grows just as well with a leak.
  const SIZE_T bytes = counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
  return static_cast<int64_t>(bytes);
}
