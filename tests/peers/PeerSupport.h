// Helpers of the real plug-in tests: where the peers' 64-bit modules lie, a test image, a run
// of the state tests' restorer in a second process, and the text of a dialog's control.
#ifndef FILTERHOST_TESTS_PEERS_PEERSUPPORT_H
#define FILTERHOST_TESTS_PEERS_PEERSUPPORT_H

#include <windows.h>

#include <string>
#include <vector>

#include "filterhost/filterhost_c.h"

namespace peers {

// The folder of the 64-bit peers as a Windows path; empty when it is not there.
std::string folder();
// Catalog index of the entry whose module file is fileName; -1 when there is none.
int indexOfModule(filterhost_host* host, const std::string& fileName);

// The restorer's standard picture: 8 rows of 20 RGB pixels whose bytes all differ.
constexpr int imageRows = 8;
constexpr int imageColumns = 20;
std::vector<unsigned char> testImage();

// The host's saved state; empty when it gave none.
std::vector<unsigned char> savedState(filterhost_host* host);

// Restores blob in a second process over the peers folder and reapplies it to testImage();
// the exit code (0 on success), with the output in *output.
int restoreElsewhere(const std::vector<unsigned char>& blob, std::vector<unsigned char>* output);

// True for a window of threadId, or a dialog of another process: with the filters out of
// process, the plug-in's dialogs open in the worker.
bool isThreadOrWorkerWindow(HWND window, unsigned long threadId);
// Waits for a visible window of threadId (or of a worker) whose caption starts with prefix; null
// after a minute.
HWND waitForCaption(unsigned long threadId, const char* prefix);
// The text of a dialog's control.
std::string controlText(HWND dialog, int id);

}  // namespace peers

#endif
