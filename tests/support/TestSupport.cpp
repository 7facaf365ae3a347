/*
 * Fixture, sample and scratch folders are found from where the running executable lies, as
 * siblings of its own folder, so the current directory plays no part; the peers folder alone comes
 * from a path fixed at build time. The file helpers move whole files as raw bytes. runRestorer
 * starts the program that lies beside this one and reduces its end to one int.
 */
#include "support/TestSupport.h"

#include <windows.h>

#include <atomic>
#include <fstream>
#include <iterator>

namespace testsupport {

std::string binFolder() {
  char path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of("\\/"));
}

std::string fixtureFolder(const std::string& name) {
  std::string bin = binFolder();
  return bin.substr(0, bin.find_last_of("\\/")) + "\\fixtures\\" + name;
}

// The process id separates programs running at once, the atomic counter the calls within one. An
// existing name moves on to the next number; any other failure ends the loop too, as retrying
// would never finish, and the path returned then names no folder.
std::string scratchFolder(const std::string& hint) {
  static std::atomic<int> counter{0};
  std::string bin = binFolder();
  std::string root = bin.substr(0, bin.find_last_of("\\/")) + "\\scratch";
  CreateDirectoryA(root.c_str(), nullptr);
  // Process ids come back in later runs: only a folder this call made is fresh and empty.
  for (;;) {
    std::string folder =
        root + "\\" + hint + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
    if (CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() != ERROR_ALREADY_EXISTS) return folder;
  }
}

std::string peersFolder(int addressBits) {
  // The build names the folder as a path of the build machine, which Wine shows on drive Z.
  std::string folder = std::string("Z:") + FILTERHOST_PEERS_DIR + "/" + std::to_string(addressBits);
  for (char& c : folder) c = c == '/' ? '\\' : c;
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  // A plain file of that name counts as absent as well.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? folder : "";
}

bool peersRequired() {
  char value[16] = {};
  const DWORD length = GetEnvironmentVariableA("CI", value, sizeof value);
  // When the value doesn't fit, the call returns the size it needs, so a length of 16 or more
  // means the buffer holds no usable text.
  return length > 0 && length < sizeof value && std::string(value) == "true";
}

std::string samplePluginFolder() {
  const std::string bin = binFolder();
  return bin.substr(0, bin.find_last_of("\\/")) + "\\plugins";
}

bool copyFile(const std::string& from, const std::string& to) {
  return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}

bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

std::vector<unsigned char> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A failed open leaves the stream at its end, so a missing file reads like an empty one.
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int runRestorer(const std::string& pluginFolder, const std::string& blobFile, const std::string& outputFile,
                const std::string& module, unsigned long timeoutMilliseconds) {
  // The paths are quoted because they may hold spaces; module is not, so it must be a single word.
  std::string commandLine = "\"" + binFolder() + "\\state_restorer.exe\" \"" + pluginFolder + "\" \"" + blobFile +
                            "\" \"" + outputFile + "\" " + module;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return -1;
  }
  // A guard against a hang, not a measure of speed.
  DWORD exitCode = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, timeoutMilliseconds) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &exitCode);
  } else {
    // exitCode keeps its -1 here: the 1 given to the ended process is not reported.
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(exitCode);
}

}  // namespace testsupport
