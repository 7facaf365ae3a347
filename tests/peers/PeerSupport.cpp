// Helpers of the real plug-in tests.
#include "PeerSupport.h"

#include <cstring>

#include "support/TestImage.h"
#include "support/TestSupport.h"

namespace peers {

std::string folder() { return testsupport::peersFolder(64); }

int indexOfModule(filterhost_host* host, const std::string& fileName) {
  for (int index = 0, count = filterhost_filter_count(host); index < count; ++index) {
    const std::string module = filterhost_filter_module_at(host, index);
    const size_t slash = module.find_last_of("\\/");
    if (module.substr(slash == std::string::npos ? 0 : slash + 1) == fileName) return index;
  }
  return -1;
}

std::vector<unsigned char> testImage() { return testsupport::Image(imageRows, imageColumns).original(); }

std::vector<unsigned char> savedState(filterhost_host* host) {
  unsigned char* blob = nullptr;
  int size = 0;
  filterhost_get_state(host, &blob, &size);
  std::vector<unsigned char> bytes;
  if (blob != nullptr && size > 0) bytes.assign(blob, blob + size);
  filterhost_free_state(blob);
  return bytes;
}

int restoreElsewhere(const std::vector<unsigned char>& blob, std::vector<unsigned char>* output) {
  const std::string scratch = testsupport::scratchFolder("peers");
  const std::string blobFile = scratch + "\\saved.blob";
  const std::string outputFile = scratch + "\\output.rgb";
  if (!testsupport::writeFile(blobFile, blob)) return -2;
  // A dialog in the second process would wait for a user who never comes: that is a failure.
  const int exitCode = testsupport::runRestorer(folder(), blobFile, outputFile, "-", 60000);
  *output = testsupport::readFile(outputFile);
  return exitCode;
}

namespace {
struct Search {
  unsigned long threadId;
  const char* prefix;
  HWND found;
};
BOOL CALLBACK matchWindow(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  if (!isThreadOrWorkerWindow(window, search->threadId)) return TRUE;
  char text[256] = {};
  GetWindowTextA(window, text, sizeof text);
  if (IsWindowVisible(window) && std::strncmp(text, search->prefix, std::strlen(search->prefix)) == 0) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}
}  // namespace

bool isThreadOrWorkerWindow(HWND window, unsigned long threadId) {
  DWORD process = 0;
  const DWORD thread = GetWindowThreadProcessId(window, &process);
  if (thread == threadId) return true;
  // Another process's dialog or message box; Wine's own desktop windows are no dialogs.
  char className[16] = {};
  GetClassNameA(window, className, sizeof className);
  return process != GetCurrentProcessId() && std::strcmp(className, "#32770") == 0;
}

HWND waitForCaption(unsigned long threadId, const char* prefix) {
  for (int attempt = 0; attempt < 600; ++attempt) {
    Search search{threadId, prefix, nullptr};
    EnumDesktopWindows(GetThreadDesktop(threadId), matchWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    Sleep(100);
  }
  return nullptr;
}

std::string controlText(HWND dialog, int id) {
  // Asked through the message, which also reaches a control of a worker's dialog (reading a
  // window text directly gives another process's control only its caption).
  char text[1024] = {};
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(GetDlgItem(dialog, id), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                      5000, &ignored);
  return text;
}

}  // namespace peers
