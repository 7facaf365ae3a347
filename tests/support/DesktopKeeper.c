/* Keeps the Wine prefix's default desktop in use for as long as its server runs.
 *
 * Why: Wine starts the desktop's process (explorer.exe /desktop) from the first program that
 * needs a window, handing it that program's standard error, and ends it a second after the last
 * program on the desktop has gone. In a test run the program is a test whose standard error is
 * ctest's pipe: the desktop process then holds the pipe open, and ctest waits for that test until
 * the desktop process ends, minutes later, or until the test's timeout. Started with no pipes by
 * scripts/wine-env.sh, this program makes the desktop process start from it, and stays on the
 * desktop so that it is never started again by a test. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  (void)instance;
  (void)previous;
  (void)commandLine;
  (void)show;
  GetDesktopWindow(); /* starts the desktop's process when none runs */
  for (;;) Sleep(INFINITE);
}
