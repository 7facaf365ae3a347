// The plumbing of --jobs: worker processes of this program, each with two pipes of its own, and
// the tab-separated lines that travel through them.
#ifndef APPLY_FILTER_WORKERPIPES_H
#define APPLY_FILTER_WORKERPIPES_H

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "support/Win32Handles.h"

// Writes text and a newline; false when the pipe is broken.
bool writeLine(HANDLE pipe, const std::string& line);

// Reads whole lines from a pipe; nullopt at its end.
class LineReader {
 public:
  explicit LineReader(HANDLE pipe) : pipe_(pipe) {}
  std::optional<std::string> next();

 private:
  HANDLE pipe_;
  std::string buffer_;
};

// A line's tab-separated fields, and a text made fit to be one (tabs and line ends become spaces).
// Tabs cannot occur in Windows file names.
std::vector<std::string> fields(const std::string& line);
std::string oneField(std::string text);

// A started worker process with the parent's ends of its two pipes, and the secret the parent
// sent it first, which starts every line the worker writes back.
struct WorkerProcess {
  support::win32::KernelHandle process;
  support::win32::FileHandle jobs;     // the parent writes
  support::win32::FileHandle results;  // the parent reads
  std::string secret;
};

// The channel's checks. A pipe of CreatePipe is a named pipe whose name is made of the process
// id and a counter, under Wine too: a process that made that name first could hold an instance
// of it and sit between the two ends. So the pipes get random 128-bit names, each side checks
// that the other end of each pipe belongs to the parent, and every line the worker writes
// carries the parent's random secret, which nobody but the holders of the two ends sees.
// True when the server and the client of the pipe whose ends these are were both made by the
// process processId.
bool pipeEndsOf(HANDLE readEnd, HANDLE writeEnd, unsigned long processId);
// True when the other ends of a worker's two inherited pipes (jobs: read, results: write) are
// those of processId.
bool pipesComeFrom(HANDLE jobs, HANDLE results, unsigned long processId);
// 128 random bits, as 32 hexadecimal digits.
std::string randomSecret();
// The process id of this process's parent, 0 when not found.
unsigned long parentProcessId();

// The job that every worker joins as it starts: it ends them when this process ends, whatever
// ends it (a second Ctrl+C, a kill). Null when the system made none.
HANDLE batchJob();

// Starts this program with arguments followed by "--jobs-from H --results-to H", the child's
// ends of two new pipes. The child inherits those two handles and nothing else, so that workers may be started
// from several threads at once and none holds another's pipe open (which would hide that one
// ended). Its standard handles are none: a plug-in that prints cannot garble anything. It joins
// batchJob() as it is made. Its first job line is "hello TAB secret". Throws
// ToolError when the process or a pipe cannot be made.
WorkerProcess startWorkerProcess(const std::wstring& arguments);

#endif
