// A fixture module's log, kept in a section named after the module's file and the test session
// (FILTERHOST_FIXTURE_SESSION, which each test program sets to its own process id), so that the
// test and a worker process it starts, which loads its own copy of the module, read and write one
// log. Without the variable the log is the loading process's own.
#ifndef FILTERHOST_TESTS_SUPPORT_SHAREDLOG_H
#define FILTERHOST_TESTS_SUPPORT_SHAREDLOG_H

#include <windows.h>

#include <cstdio>
#include <cstring>

extern "C" IMAGE_DOS_HEADER __ImageBase;

template <class Log>
class SharedLog {
 public:
  // The log of the module that includes this header.
  SharedLog() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(reinterpret_cast<HMODULE>(&__ImageBase), path, sizeof path);
    const char* file = path;
    for (const char* at = path; *at != '\0'; ++at) {
      if (*at == '\\' || *at == '/') file = at + 1;
    }
    open(file);
  }
  // The log of the fixture module with this file name, as a test reaches it without loading it.
  explicit SharedLog(const char* moduleFile) { open(moduleFile); }
  ~SharedLog() {
    if (view_ != &fallback_) UnmapViewOfFile(view_);
    if (section_ != nullptr) CloseHandle(section_);
  }
  SharedLog(const SharedLog&) = delete;
  SharedLog& operator=(const SharedLog&) = delete;

  Log* operator->() const { return view_; }
  Log& operator*() const { return *view_; }

 private:
  void open(const char* file) {
    char session[32] = {};
    if (GetEnvironmentVariableA("FILTERHOST_FIXTURE_SESSION", session, sizeof session) == 0 ||
        std::strlen(session) >= sizeof session - 1) {
      std::snprintf(session, sizeof session, "%lu", GetCurrentProcessId());
    }
    char name[MAX_PATH + 64];
    std::snprintf(name, sizeof name, "Local\\filterhost-fixture-log-%s-%s", file, session);
    section_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Log), name);
    if (section_ != nullptr) view_ = static_cast<Log*>(MapViewOfFile(section_, FILE_MAP_WRITE, 0, 0, sizeof(Log)));
    // A new section is zero-filled, as the static log it replaces was.
    if (view_ == nullptr) view_ = &fallback_;
  }

  HANDLE section_ = nullptr;
  Log* view_ = nullptr;
  Log fallback_{};
};

#endif
