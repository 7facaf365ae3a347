// The main function of every googletest program here. It prints a marker line once the whole run
// has returned with every test passed, and ctest requires that line: a program that dies or
// stops early (a crash, an ExitProcess, a thread of Wine's ending the process with exit code 0)
// never prints it, so its test fails instead of passing on its exit code alone.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  // Fixtures that keep their log in a shared section share it with this program's workers, and
  // with no other test program (SharedLog.h).
#ifdef _WIN32
  SetEnvironmentVariableA("FILTERHOST_FIXTURE_SESSION", std::to_string(GetCurrentProcessId()).c_str());
#endif
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // Discovery lists the tests; the marker would read as one of them.
  if (result == 0 && !::testing::GTEST_FLAG(list_tests)) {
    std::printf("FILTERHOST_TESTS_COMPLETED\n");
    std::fflush(stdout);
  }
  return result;
}
