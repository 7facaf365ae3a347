// The progress tests' host: the fixture folder's catalog, the fixture module's log, the progress
// reports as the application's callback received them, and images whose result is known.
#ifndef FILTERHOST_TESTS_PROGRESS_PROGRESSSUPPORT_H
#define FILTERHOST_TESTS_PROGRESS_PROGRESSSUPPORT_H

#include <string>
#include <vector>

#include "ProgressFixtureLog.h"
#include "filterhost/filterhost_c.h"

namespace progress {

struct Report {
  std::string filter;
  int done;
  int total;
  bool operator==(const Report& other) const {
    return filter == other.filter && done == other.done && total == other.total;
  }
};
std::string describe(const std::vector<Report>& reports);

// The fixture module's log, cleared; the module is the one the host has loaded.
ProgressFixtureLog& fixtureLog();
void clearFixtureLog();
// Milliseconds each fixture waits per strip (0: none), for the fixtures of this process and
// the processes it starts.
void setStripDelay(int milliseconds);

// An image of rows x 4 pixels with distinct bytes, and what the fixtures make of it.
struct Image {
  std::vector<unsigned char> bytes;
  filterhost_image view{};
  explicit Image(int rows);
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  bool untouched() const;  // still the original pattern
  bool inverted() const;   // every byte inverted
};

// A host over the fixture folder whose progress callback records every report.
class Host {
 public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  filterhost_host* handle() const { return handle_; }
  // Chooses the named fixture filter without the dialog.
  void select(const char* filterName);
  bool run(Image& image) { return filterhost_reapply(handle_, &image.view) != 0; }

  std::vector<Report> reports;
  // Called after each report is recorded; the tests use it to cancel at a given strip.
  void (*afterReport)(Host& host, const Report& report) = nullptr;

 private:
  filterhost_host* handle_;
  void* pinned_;  // the fixture module, held by the test
};

}  // namespace progress

#endif
