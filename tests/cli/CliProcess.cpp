// Child processes with captured output, and image files through stb, for the CLI tests.
#include "cli/CliProcess.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <thread>

#include "support/TestSupport.h"

#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace cli {
namespace {

// Quoted as the C runtime splits a command line: backslashes are literal except in front of a
// quote, where each is doubled (and the quote itself escaped), also before the closing quote.
std::string quoted(const std::string& argument) {
  // Backslashes are held back as a count until the next other character shows whether they stand
  // before a quote. The argument a\"b becomes "a\\\"b" (one backslash doubled, plus one for the
  // quote), while C:\dir keeps its single backslash.
  std::string result = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    result.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    result += c;
  }
  result.append(backslashes * 2, '\\');
  return result + "\"";
}

// Moves what the pipe holds into text without waiting; false once the pipe is broken.
bool takeAvailable(HANDLE pipe, std::string* text) {
  char buffer[4096];
  DWORD available = 0;
  // Peeking first keeps ReadFile from blocking on an empty pipe, which would stop the caller from
  // reading the other pipe or noticing the child's exit.
  while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
    if (available == 0) return true;
    DWORD read = 0;
    if (!ReadFile(pipe, buffer, available < sizeof buffer ? available : sizeof buffer, &read, nullptr)) return false;
    text->append(buffer, read);
  }
  return false;
}

// Reads both pipes until the child has exited and they are empty. The end of the child, not the
// end of the pipes, ends the reading: a process that the child started on its way (Wine's
// desktop process, for the first program of a session that uses windows) inherits the pipes and
// keeps them open long after the child is gone.
void drainUntilExit(HANDLE process, HANDLE out, std::string* outText, HANDLE err, std::string* errText) {
  bool outOpen = true, errOpen = true;
  for (;;) {
    // Polled with a zero timeout so that the pipes are emptied while the child runs; a child that
    // fills a pipe nobody reads would block in its write and never exit.
    const bool exited = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    if (outOpen) outOpen = takeAvailable(out, outText);
    if (errOpen) errOpen = takeAvailable(err, errText);
    if (exited || (!outOpen && !errOpen)) break;
    Sleep(5);
  }
  // What the child wrote before it exited is all in the pipes now.
  if (outOpen) takeAvailable(out, outText);
  if (errOpen) takeAvailable(err, errText);
}

}  // namespace

std::wstring widen(const std::string& utf8) {
  // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
  if (utf8.empty()) return std::wstring();
  const int length = static_cast<int>(utf8.size());
  // The first call only measures. With an explicit length no terminator is counted, so the two
  // bytes of an é give a wide string of size 1.
  std::wstring wide(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), static_cast<int>(wide.size()));
  return wide;
}

Outcome runTool(const std::vector<std::string>& arguments, const std::string& folder,
                const std::function<void(unsigned long threadId)>& whileRunning) {
  return runProgram(testsupport::binFolder() + "\\apply-filter.exe", arguments, folder, whileRunning);
}

Outcome runProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
                   const std::function<void(unsigned long threadId)>& whileRunning) {
  Outcome outcome;
  std::string commandLine = quoted(program);
  for (const std::string& argument : arguments) commandLine += " " + quoted(argument);

  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  CreatePipe(&outRead, &outWrite, &inheritable, 0);
  CreatePipe(&errRead, &errWrite, &inheritable, 0);
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process{};
  // The words are UTF-8, passed on whole through the wide call.
  std::wstring line = widen(commandLine);
  const std::wstring wideFolder = widen(folder);
  // Named, not searched for, and in the extended-length syntax when that fails: under Wine a short
  // path whose long form is over MAX_PATH starts only so.
  const std::wstring application = widen(program);
  const auto start = [&](const std::wstring& path) {
    return CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                          folder.empty() ? nullptr : wideFolder.c_str(), &startup, &process);
  };
  const BOOL started = start(application) || (application.rfind(L"\\\\?\\", 0) != 0 && start(L"\\\\?\\" + application));
  const DWORD startError = started ? 0 : GetLastError();
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (started) {
    std::thread driver;
    if (whileRunning) driver = std::thread(whileRunning, static_cast<unsigned long>(process.dwThreadId));
    drainUntilExit(process.hProcess, outRead, &outcome.out, errRead, &outcome.err);
    WaitForSingleObject(process.hProcess, INFINITE);
    if (driver.joinable()) driver.join();
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    outcome.exitCode = static_cast<int>(code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  } else {
    outcome.err = "(the tool could not be started: error " + std::to_string(startError) + ")";
  }
  CloseHandle(outRead);
  CloseHandle(errRead);
  return outcome;
}

Image patternImage(int width, int height, int channels) {
  Image image{width, height, channels, {}};
  image.pixels.resize(static_cast<size_t>(width) * height * channels);
  // The i / 251 term shifts the pattern by one every 251 bytes, so it does not simply repeat after
  // 256: byte 0 is 0, byte 1 is 7 and byte 256 is 1 (1792 + 1, modulo 256).
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return image;
}

bool writeImage(const std::string& path, const Image& image) {
  // The comparison is case-sensitive: "PNG" matches no branch and gives false. Without a dot, npos
  // + 1 is 0 and the whole path is taken as the extension.
  const std::string extension = path.substr(path.find_last_of('.') + 1);
  const char* name = path.c_str();
  const void* data = image.pixels.data();
  if (extension == "png")
    return stbi_write_png(name, image.width, image.height, image.channels, data, image.width * image.channels);
  if (extension == "bmp") return stbi_write_bmp(name, image.width, image.height, image.channels, data);
  if (extension == "tga") return stbi_write_tga(name, image.width, image.height, image.channels, data);
  if (extension == "jpg") return stbi_write_jpg(name, image.width, image.height, image.channels, data, 90);
  return false;
}

Image readImage(const std::string& path) { return readImageAs(path, 0); }

Image readImageAs(const std::string& path, int wanted) {
  Image image;
  unsigned char* pixels = stbi_load(path.c_str(), &image.width, &image.height, &image.channels, wanted);
  if (pixels == nullptr) return Image{};
  // stbi_load reports the file's own channel count even when it converts. For an RGB file with
  // wanted 4 it reports 3, but the buffer holds 4 bytes per pixel, so the size must come from
  // wanted.
  const int stored = wanted != 0 ? wanted : image.channels;
  image.channels = stored;
  image.pixels.assign(pixels, pixels + static_cast<size_t>(image.width) * image.height * stored);
  stbi_image_free(pixels);
  return image;
}

std::vector<uint8_t> fileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // A file that cannot be opened and an empty one give the same result; the tests use an empty
  // result to show that nothing was written.
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[65536];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
    bytes.insert(bytes.end(), buffer, buffer + read);
  CloseHandle(file);
  return bytes;
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD wrote = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
  CloseHandle(file);
  // A short write counts as a failure too.
  return ok && wrote == bytes.size();
}

std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(widen(folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring wide = found.cFileName;
    if (wide == L"." || wide == L"..") continue;
    std::string name(
        static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, name.data(), static_cast<int>(name.size()), nullptr, nullptr);
    name.pop_back();
    names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

std::vector<uint8_t> stateBlob(const std::vector<uint8_t>& parameters, const std::string& modulePath,
                               const std::string& filterName) {
  std::vector<uint8_t> blob;
  // Four bytes, lowest first: 300 is stored as 2C 01 00 00.
  auto number = [&blob](int32_t value) {
    for (int shift = 0; shift < 32; shift += 8) blob.push_back(static_cast<uint8_t>(value >> shift));
  };
  auto text = [&](const std::string& value) {
    // The stored length counts the terminating zero, so "ab" is written as 3, 'a', 'b', 0.
    number(static_cast<int32_t>(value.size() + 1));
    blob.insert(blob.end(), value.begin(), value.end());
    blob.push_back(0);
  };
  number(0);  // total size, filled in below
  number(static_cast<int32_t>(parameters.size()));
  blob.insert(blob.end(), parameters.begin(), parameters.end());
  text(modulePath);
  text(filterName);
  number(0);
  // The total includes its own four bytes. For colourBalanceState it is 4 + 4 + 16 + 22 + 22 + 4 =
  // 72.
  const auto total = static_cast<int32_t>(blob.size());
  std::memcpy(blob.data(), &total, 4);
  return blob;
}

std::vector<uint8_t> colourBalanceState(int red, int green, int blue) {
  // Four numbers of four bytes make a 16-byte block, in the same byte order as stateBlob; a shift
  // of -20 is stored as EC FF FF FF.
  std::vector<uint8_t> block;
  // The filter's block signature, then its three shifts.
  for (int32_t value : {0x43424C31, red, green, blue})
    for (int shift = 0; shift < 32; shift += 8) block.push_back(static_cast<uint8_t>(value >> shift));
  return stateBlob(block, "ColourBalance.8bf", "Colour Balance...");
}

}  // namespace cli
