// The library's entry point stores the module handle it is given, whatever the reason code, and
// every host object made afterwards carries that handle (the dialog template is loaded from it).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "host/FilterHostInternal.h"

namespace {

using EntryPoint = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);

// The entry point as the loader calls it: through the runtime's start-up code, found by the
// module's header.
EntryPoint libraryEntryPoint() {
  const auto* base = reinterpret_cast<const unsigned char*>(GetModuleHandleA("filterhost.dll"));
  if (base == nullptr) return nullptr;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  return reinterpret_cast<EntryPoint>(base + nt->OptionalHeader.AddressOfEntryPoint);
}

enum Verdict : UINT { stored = 0, notStored = 1, refused = 2, noEntryPoint = 3 };

// Runs in a child process of its own (a second process attach or a detach leaves the runtime
// of the library unusable), and ends it with the verdict as exit code.
[[noreturn]] void callWithStandIn(DWORD reason) {
  // Not a module: only stored, never used, since no dialog opens in this process.
  const HINSTANCE standIn = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(0x5A5A0000));
  Verdict verdict = noEntryPoint;
  if (EntryPoint entry = libraryEntryPoint()) {
    const BOOL answer = entry(standIn, reason, nullptr);
    FilterHost* host = getFilterHost();
    const HINSTANCE kept = static_cast<FilterHostInternal*>(host)->moduleHandle;
    verdict = answer == FALSE ? refused : kept == standIn ? stored : notStored;
  }
  TerminateProcess(GetCurrentProcess(), verdict);
  ExitProcess(verdict);
}

struct ReasonCase {
  const char* name;
  DWORD reason;
};

void PrintTo(const ReasonCase& row, std::ostream* out) { *out << row.name; }

class EntryPointReason : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(EntryPointReason, StoresTheHandleAndReportsSuccess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(callWithStandIn(GetParam().reason), ::testing::ExitedWithCode(stored), "")
      << "exit code " << notStored << ": not stored, " << refused << ": reported failure";
}

INSTANTIATE_TEST_SUITE_P(Reasons, EntryPointReason,
                         ::testing::Values(ReasonCase{"ProcessAttach", DLL_PROCESS_ATTACH},
                                           ReasonCase{"ThreadAttach", DLL_THREAD_ATTACH},
                                           ReasonCase{"ThreadDetach", DLL_THREAD_DETACH},
                                           ReasonCase{"ProcessDetach", DLL_PROCESS_DETACH}),
                         [](const auto& info) { return std::string(info.param.name); });

// The loader's own call: the handle stored is the library's, in this very process.
TEST(EntryPoint, HostsCarryTheHandleTheLoaderGave) {
  const HMODULE library = GetModuleHandleA("filterhost.dll");
  ASSERT_NE(library, nullptr);
  FilterHost* host = getFilterHost();
  EXPECT_EQ(static_cast<FilterHostInternal*>(host)->moduleHandle, library);
  delete host;
}

}  // namespace
