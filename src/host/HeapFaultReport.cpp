// Everything the filter does at the moment of the fault works on static storage and stack
// buffers: the heap is what is broken.
#include "host/HeapFaultReport.h"

#include <windows.h>

#include <atomic>
#include <cstring>

#include "run/portable/RunOutcome.h"

namespace host::heapfault {
namespace {

// noteInProcessCall keeps the filter's name and, on its first call, finds the address range of
// ntdll.dll and installs lastResort as the unhandled exception filter. Two paths then lead to
// endProcess: lastResort, for exceptions nobody handled, and endIfHeapCorruption, for a fault code
// handed in by its caller. endProcess builds its line from the stored name and range, writes it
// and does not return.
constexpr DWORD accessViolationCode = 0xC0000005;

char lastFilter[256];
std::atomic<bool> installed{false};
LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
// The system module that holds the heap code, as an address range found at install time.
uintptr_t heapCodeStart = 0;
uintptr_t heapCodeEnd = 0;

void findHeapCode() {
  HMODULE system = GetModuleHandleW(L"ntdll.dll");
  if (system == nullptr) return;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(system);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<const char*>(system) + dos->e_lfanew);
  heapCodeStart = reinterpret_cast<uintptr_t>(system);
  heapCodeEnd = heapCodeStart + nt->OptionalHeader.SizeOfImage;
}

// While both bounds are 0, before findHeapCode has run or when it found no module, no address
// matches.
bool inHeapCode(const void* address) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  return at >= heapCodeStart && at < heapCodeEnd;
}

// Appends text, or a number in hexadecimal, to a fixed buffer.
struct Line {
  char text[512];
  size_t length = 0;
  void add(const char* more) {
    // Stops at 511 characters and drops the rest; no zero byte is written, so readers go by
    // length.
    for (; *more != '\0' && length + 1 < sizeof text; ++more) text[length++] = *more;
  }
  void hex(unsigned long long value) {
    // Two characters of prefix, up to 16 digits for 64 bits and the zero byte make 19.
    char digits[19] = "0x";
    int count = 0;
    char reversed[16];
    // Digits come out lowest first, 0x1A3 as 3, A, 1, and are turned round below; the do loop
    // gives 0 its one digit.
    do {
      reversed[count++] = "0123456789ABCDEF"[value & 15];
      value >>= 4;
    } while (value != 0);
    for (int i = 0; i < count; ++i) digits[2 + i] = reversed[count - 1 - i];
    digits[2 + count] = '\0';
    add(digits);
  }
};

[[noreturn]] void endProcess(const EXCEPTION_RECORD& record) {
  Line line;
  line.add("filterhost: the process heap is damaged (");
  line.add(record.ExceptionCode == heapCorruptionCode ? "heap corruption" : "access violation");
  line.add(" at ");
  const auto address = reinterpret_cast<uintptr_t>(record.ExceptionAddress);
  if (inHeapCode(record.ExceptionAddress)) {
    line.add("ntdll.dll+");
    line.hex(address - heapCodeStart);
  } else {
    line.hex(address);
  }
  line.add(")");
  if (lastFilter[0] != '\0') {
    line.add(" since filter '");
    line.add(lastFilter);
    line.add("' ran in this process");
  }
  line.add("; the process was ended\r\n");
  DWORD written = 0;
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error != nullptr && error != INVALID_HANDLE_VALUE)
    WriteFile(error, line.text, static_cast<DWORD>(line.length), &written, nullptr);
  // Unlike ExitProcess, this runs no DLL detach code, which could itself need the damaged heap.
  TerminateProcess(GetCurrentProcess(), 1);
  for (;;) Sleep(INFINITE);
}

LONG WINAPI lastResort(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  if (record.ExceptionCode == heapCorruptionCode ||
      (record.ExceptionCode == accessViolationCode && inHeapCode(record.ExceptionAddress))) {
    endProcess(record);
  }
  return previousFilter != nullptr ? previousFilter(pointers) : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void noteInProcessCall(const char* filterName) noexcept {
  const size_t length = filterName != nullptr ? std::strlen(filterName) : 0;
  const size_t kept = length < sizeof lastFilter - 1 ? length : sizeof lastFilter - 1;
  if (kept > 0) std::memcpy(lastFilter, filterName, kept);
  lastFilter[kept] = '\0';
  // Only the first caller goes on: a second installation would get lastResort back as
  // previousFilter, and it would then call itself without end.
  if (installed.exchange(true)) return;
  // The range must be known before the filter that tests it can be called.
  findHeapCode();
  previousFilter = SetUnhandledExceptionFilter(lastResort);
}

void endIfHeapCorruption(uint32_t code, uint64_t address) noexcept {
  if (code != heapCorruptionCode) return;
  EXCEPTION_RECORD record{};
  record.ExceptionCode = code;
  record.ExceptionAddress = reinterpret_cast<void*>(static_cast<uintptr_t>(address));
  endProcess(record);
}

}  // namespace host::heapfault
