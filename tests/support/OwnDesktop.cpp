// Runs the dialog tests on a window desktop of their own, so that each test process draws on the
// X display that its own Xvfb provides, also while other test processes share the Wine server.
//
// Why: a process loads its display driver once, when it first needs it, from the desktop it
// starts on. On the shared default desktop that driver belongs to whichever process
// opened the desktop first, maybe one without a display or with an Xvfb that has since stopped.
// So before any test runs, the executable starts itself again on a fresh desktop, passes its
// standard handles on, waits, and exits with the second process's exit code.
#include <windows.h>

#include <cstring>
#include <string>

namespace {

constexpr const char* childMarker = "FILTERHOST_UI_OWN_DESKTOP";

bool runningOnOwnDesktop() { return GetEnvironmentVariableA(childMarker, nullptr, 0) != 0; }

// Starts the desktop's own process (Wine's explorer.exe /desktop) from here, with nothing for
// its standard error, and keeps the desktop in use until the tests are done with it. Else the
// tests' process starts it and hands it its standard error, which is ctest's pipe, and ctest
// waits for the test until the desktop process ends, a while after the tests.
struct DesktopHold {
  HDESK desktop;
  HANDLE ready;
  HANDLE release;
};

DWORD WINAPI holdDesktop(void* context) {
  auto* hold = static_cast<DesktopHold*>(context);
  if (SetThreadDesktop(hold->desktop)) {
    HANDLE nothing =
        CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (nothing != INVALID_HANDLE_VALUE) SetStdHandle(STD_ERROR_HANDLE, nothing);
    GetDesktopWindow();
    SetStdHandle(STD_ERROR_HANDLE, error);
    if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
  }
  SetEvent(hold->ready);
  WaitForSingleObject(hold->release, INFINITE);
  return 0;
}

// Returns only when the tests should run in this process: in the second process, or when no
// desktop or process could be made (then the tests run here, on the default desktop).
bool relaunchOnOwnDesktop() {
  if (runningOnOwnDesktop()) return false;
  // Listing the tests (ctest's discovery) draws nothing: no second process for it.
  if (std::strstr(GetCommandLineA(), "--gtest_list_tests") != nullptr) return false;
  std::string name = "filterhost-ui-" + std::to_string(GetCurrentProcessId());
  HDESK desktop = CreateDesktopA(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  if (desktop == nullptr) return false;
  DesktopHold hold{desktop, CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  if (HANDLE holder = CreateThread(nullptr, 0, holdDesktop, &hold, 0, nullptr)) {
    WaitForSingleObject(hold.ready, 30000);
    CloseHandle(holder);
  }
  // The tests' process ends with this one, also when a test runner's timeout ends this one.
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job != nullptr) SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

  SetEnvironmentVariableA(childMarker, "1");
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.lpDesktop = name.data();
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::string commandLine = GetCommandLineA();
  PROCESS_INFORMATION child{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                      &child)) {
    SetEnvironmentVariableA(childMarker, nullptr);
    SetEvent(hold.release);
    CloseDesktop(desktop);
    return false;
  }
  if (job != nullptr) AssignProcessToJobObject(job, child.hProcess);
  ResumeThread(child.hThread);
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD exitCode = 1;
  GetExitCodeProcess(child.hProcess, &exitCode);
  ExitProcess(exitCode);
}

const bool relaunched = relaunchOnOwnDesktop();

}  // namespace
