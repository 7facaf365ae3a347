// Reads the process's private byte count through the kernel's process-memory query, and its
// handle count from the system's handle list.
#include "soak/ProcessMemory.h"

#include <windows.h>
#include <psapi.h>

#include <cstring>
#include <vector>

int64_t privateBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                               sizeof counters)) {
    return 0;
  }
  // PrivateUsage is the committed private memory. Wine leaves it 0 and reports the process's
  // resident anonymous memory as PagefileUsage, which grows just as well with a leak.
  const SIZE_T bytes = counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
  return static_cast<int64_t>(bytes);
}

namespace {
// The system's handle list as the native query gives it (class 16): a count, then one entry per
// handle with the owning process id first.
struct HandleEntry {
  ULONG processId;
  BYTE objectType, flags;
  USHORT handle;
  PVOID object;
  ACCESS_MASK access;
};
using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
}  // namespace

int64_t handleCount() {
  // GetProcessHandleCount is the documented figure, but Wine answers it with 0.
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) return count;
  auto query = reinterpret_cast<QuerySystemInformation>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return -1;
  std::vector<unsigned char> buffer(1 << 20);
  for (int attempt = 0; attempt < 6; ++attempt) {
    ULONG needed = 0;
    const LONG status = query(16, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == 0) {
      ULONG entries = 0;
      std::memcpy(&entries, buffer.data(), sizeof entries);
      const auto* first = reinterpret_cast<const HandleEntry*>(buffer.data() + sizeof(ULONG_PTR));
      const size_t fit = (buffer.size() - sizeof(ULONG_PTR)) / sizeof(HandleEntry);
      int64_t mine = 0;
      for (ULONG i = 0; i < entries && i < fit; ++i) mine += first[i].processId == GetCurrentProcessId();
      return mine;
    }
    buffer.resize(buffer.size() * 2);
  }
  return -1;
}
