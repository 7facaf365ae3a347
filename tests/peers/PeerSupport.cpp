// Helpers of the real plug-in tests.
#include "PeerSupport.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "support/TestSupport.h"

namespace peers {

std::string folder() {
  // The build passes the folder as a path of the build machine, which Wine shows on drive Z.
  std::string path = std::string("Z:") + FILTERHOST_PEERS64_FOLDER;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
  return path;
}

int indexOfModule(filterhost_host* host, const std::string& fileName) {
  for (int index = 0, count = filterhost_filter_count(host); index < count; ++index) {
    const std::string module = filterhost_filter_module_at(host, index);
    const size_t slash = module.find_last_of("\\/");
    if (module.substr(slash == std::string::npos ? 0 : slash + 1) == fileName) return index;
  }
  return -1;
}

std::vector<unsigned char> testImage() {
  std::vector<unsigned char> bytes(static_cast<size_t>(imageRows) * imageColumns * 3);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 13 + 5);
  return bytes;
}

std::vector<unsigned char> savedState(filterhost_host* host) {
  unsigned char* blob = nullptr;
  int size = 0;
  filterhost_get_state(host, &blob, &size);
  std::vector<unsigned char> bytes;
  if (blob != nullptr && size > 0) bytes.assign(blob, blob + size);
  filterhost_free_state(blob);
  return bytes;
}

namespace {
bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out.good();
}
std::vector<unsigned char> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

int restoreElsewhere(const std::vector<unsigned char>& blob, std::vector<unsigned char>* output) {
  const std::string scratch = testsupport::scratchFolder("peers");
  const std::string blobFile = scratch + "\\saved.blob";
  const std::string outputFile = scratch + "\\output.rgb";
  if (!writeFile(blobFile, blob)) return -2;
  std::string commandLine = "\"" + testsupport::binFolder() + "\\state_restorer.exe\" \"" + folder() +
                            "\" \"" + blobFile + "\" \"" + outputFile + "\" -";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return -1;
  }
  // A dialog in the second process would wait for a user who never comes: that is a failure.
  const DWORD waited = WaitForSingleObject(process.hProcess, 60000);
  DWORD exitCode = static_cast<DWORD>(-1);
  if (waited == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &exitCode);
  } else {
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  *output = readFile(outputFile);
  return static_cast<int>(exitCode);
}

namespace {
struct Search {
  const char* prefix;
  HWND found;
};
BOOL CALLBACK matchWindow(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  char text[256] = {};
  GetWindowTextA(window, text, sizeof text);
  if (IsWindowVisible(window) && std::strncmp(text, search->prefix, std::strlen(search->prefix)) == 0) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}
}  // namespace

HWND waitForCaption(unsigned long threadId, const char* prefix) {
  for (int attempt = 0; attempt < 600; ++attempt) {
    Search search{prefix, nullptr};
    EnumThreadWindows(threadId, matchWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    Sleep(100);
  }
  return nullptr;
}

std::string controlText(HWND dialog, int id) {
  char text[1024] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

}  // namespace peers
