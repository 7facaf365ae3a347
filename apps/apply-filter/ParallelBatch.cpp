// Worker processes for --jobs. Each worker gets two inherited pipes, named on its command line:
// one carries its jobs ("index TAB input as typed TAB input TAB output" lines), the other its results ("ok TAB
// index TAB ms" or "fail TAB index TAB exit code TAB subject TAB cause"). The worker's standard
// handles stay the console's, so a plug-in that prints cannot garble the exchange. Tabs cannot
// occur in Windows file names.
#include "ParallelBatch.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "Commands.h"
#include "FileSystem.h"
#include "FilterSession.h"
#include "StateFile.h"
#include "ToolError.h"
#include "Utf8.h"
#include "support/Win32Handles.h"

namespace {

using Handle = win32::KernelHandle;  // pipes and processes: null means none

bool writeLine(HANDLE pipe, const std::string& line) {
  const std::string text = line + "\n";
  DWORD written = 0;
  return WriteFile(pipe, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

// Reads whole lines from a pipe; nullopt at its end.
class LineReader {
 public:
  explicit LineReader(HANDLE pipe) : pipe_(pipe) {}
  std::optional<std::string> next() {
    for (;;) {
      const size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      char chunk[4096];
      DWORD read = 0;
      if (!ReadFile(pipe_, chunk, sizeof chunk, &read, nullptr) || read == 0) return std::nullopt;
      buffer_.append(chunk, read);
    }
  }

 private:
  HANDLE pipe_;
  std::string buffer_;
};

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    parts.push_back(line.substr(start, tab - start));
  parts.push_back(line.substr(start));
  return parts;
}

// Messages travel inside one tab-separated line.
std::string oneField(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return text;
}

// A command-line word quoted as the C runtime splits it again.
std::wstring quoted(const std::wstring& word) {
  std::wstring result = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    result.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    result += c;
  }
  result.append(backslashes * 2, L'\\');
  return result + L"\"";
}

std::wstring ownExecutable() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) throw ToolError("", "cannot find apply-filter's own executable");
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

struct Result {
  bool ok = false;
  long long milliseconds = 0;
  int exitCode = 1;
  std::string subject;
  std::string cause;
};

// One worker process with the parent's ends of its two pipes.
struct Worker {
  Handle process;
  Handle jobs;     // the parent writes
  Handle results;  // the parent reads
};

Worker startWorker(const std::wstring& commandStart) {
  SECURITY_ATTRIBUTES plain{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  HANDLE jobsRead = nullptr, jobsWrite = nullptr, resultsRead = nullptr, resultsWrite = nullptr;
  if (!CreatePipe(&jobsRead, &jobsWrite, &plain, 0)) throw ToolError("", "cannot make a pipe for a worker");
  Handle childJobs(jobsRead), parentJobs(jobsWrite);
  if (!CreatePipe(&resultsRead, &resultsWrite, &plain, 0)) throw ToolError("", "cannot make a pipe for a worker");
  Handle parentResults(resultsRead), childResults(resultsWrite);
  // Only the child's two ends are inheritable, and only while this one child is made (workers
  // are started one after the other), so no worker holds another's pipe open.
  SetHandleInformation(childJobs.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  SetHandleInformation(childResults.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  std::wstring commandLine = commandStart + L" --jobs-from " +
                             std::to_wstring(reinterpret_cast<uintptr_t>(childJobs.get())) + L" --results-to " +
                             std::to_wstring(reinterpret_cast<uintptr_t>(childResults.get()));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION created{};
  const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                      &startup, &created);
  const DWORD failure = GetLastError();
  SetHandleInformation(childJobs.get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(childResults.get(), HANDLE_FLAG_INHERIT, 0);
  if (!started) throw ToolError("", "cannot start a worker process: " + files::errorText(failure));
  CloseHandle(created.hThread);
  Worker worker;
  worker.process = Handle(created.hProcess);
  worker.jobs = std::move(parentJobs);
  worker.results = std::move(parentResults);
  return worker;
}

// What the workers share with the parent: the next image to hand out and the results so far.
struct Board {
  std::mutex mutex;
  std::condition_variable changed;
  size_t next = 0;
  bool stop = false;
  std::vector<std::optional<Result>> results;
};

Result parseResult(const std::string& line, size_t index) {
  const std::vector<std::string> parts = fields(line);
  Result result;
  if (parts.size() == 3 && parts[0] == "ok" && parts[1] == std::to_string(index)) {
    result.ok = true;
    result.milliseconds = std::atoll(parts[2].c_str());
  } else if (parts.size() == 5 && parts[0] == "fail" && parts[1] == std::to_string(index)) {
    result.exitCode = std::atoi(parts[2].c_str());
    result.subject = parts[3];
    result.cause = parts[4];
  } else {
    result.cause = "a worker process answered out of turn";
  }
  return result;
}

void serve(Worker& worker, const std::vector<BatchImage>& images, Board& board) {
  LineReader replies(worker.results.get());
  for (;;) {
    size_t index = 0;
    {
      std::lock_guard<std::mutex> lock(board.mutex);
      if (board.stop || board.next >= images.size()) break;
      index = board.next++;
    }
    const BatchImage& image = images[index];
    std::optional<std::string> reply;
    if (writeLine(worker.jobs.get(), std::to_string(index) + "\t" + image.typed + "\t" + image.input + "\t" + image.output))
      reply = replies.next();
    Result result;
    if (reply) {
      result = parseResult(*reply, index);
    } else {
      result.subject = image.typed;
      result.cause = "the worker process filtering it ended unexpectedly";
    }
    std::lock_guard<std::mutex> lock(board.mutex);
    if (!result.ok) board.stop = true;
    board.results[index] = std::move(result);
    board.changed.notify_all();
  }
  // The end of its job pipe ends the worker.
  worker.jobs.reset();
  WaitForSingleObject(worker.process.get(), INFINITE);
}

}  // namespace

int processorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

void runInWorkers(const Options& options, const std::string& stateFile, const std::vector<BatchImage>& images,
                  size_t first, int workers, const std::function<void(size_t, long long)>& done) {
  // The workers see the catalog the first image was filtered from.
  const std::wstring commandStart = quoted(ownExecutable()) + L" batch-worker --plugins " +
                                    quoted(widen(files::absolutePath(options.plugins))) +
                                    (options.recursive ? L" --recursive" : L"") +
                                    (options.isolate ? L" --isolate" : L"") +
                                    (options.mask ? L" --mask " + quoted(widen(files::absolutePath(*options.mask))) : L"") +
                                    (options.quality ? L" --quality " + std::to_wstring(*options.quality) : L"") +
                                    L" --state " +
                                    quoted(widen(stateFile));
  Board board;
  board.next = first;
  board.results.resize(images.size());
  std::vector<Worker> processes;
  for (int i = 0; i < workers; ++i) processes.push_back(startWorker(commandStart));
  std::vector<std::thread> servers;
  for (Worker& worker : processes) servers.emplace_back(serve, std::ref(worker), std::cref(images), std::ref(board));

  std::optional<Result> failure;
  for (size_t index = first; index < images.size() && !failure; ++index) {
    std::unique_lock<std::mutex> lock(board.mutex);
    board.changed.wait(lock, [&] { return board.results[index].has_value(); });
    Result result = *board.results[index];
    lock.unlock();
    if (result.ok)
      done(index, result.milliseconds);
    else
      failure = std::move(result);
  }
  for (std::thread& server : servers) server.join();
  if (failure) {
    ToolError error(failure->subject, failure->cause);
    error.exitCode = failure->exitCode;
    throw error;
  }
}

int runBatchWorker(const Options& options) {
  const SavedState saved = readStateFile(*options.state);
  FilterSession session(options.plugins, options.recursive, false, options.isolate);
  session.restore(*options.state, saved.blob, saved.filterName);
  const ImageSettings settings = imageSettings(options, session);
  HANDLE jobs = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(options.jobsFrom));
  HANDLE results = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(options.resultsTo));
  LineReader requests(jobs);
  while (const std::optional<std::string> request = requests.next()) {
    const std::vector<std::string> parts = fields(*request);
    if (parts.size() != 4) return 1;
    const auto started = std::chrono::steady_clock::now();
    std::string reply;
    try {
      filterImage(session, parts[1], parts[2], parts[3], settings);
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - started);
      reply = "ok\t" + parts[0] + "\t" + std::to_string(elapsed.count());
    } catch (const ToolError& error) {
      reply = "fail\t" + parts[0] + "\t" + std::to_string(error.exitCode) + "\t" + oneField(error.subject) + "\t" +
              oneField(error.cause);
    } catch (const std::bad_alloc&) {
      reply = "fail\t" + parts[0] + "\t1\t" + parts[1] + "\tout of memory";
    }
    if (!writeLine(results, reply)) return 1;
  }
  return 0;
}
