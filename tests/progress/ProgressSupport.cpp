// The progress tests' host, images and the fixture module's log.
#include "ProgressSupport.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "support/TestSupport.h"

namespace progress {

// Gives the progress tests a host over the fixture folder, images with a predictable pattern, and
// access to the log inside the fixture module. Host loads the filters and appends each progress
// report to its reports, then calls the test's hook. Image fills its bytes from a formula, so a
// later check recomputes the expected bytes and needs no saved copy. The log functions find the
// module by name on every call, so they reach its counters only while it is loaded.
std::string describe(const std::vector<Report>& reports) {
  std::string text;
  for (const Report& report : reports)
    text += report.filter + " " + std::to_string(report.done) + "/" + std::to_string(report.total) + "; ";
  return text;
}

ProgressFixtureLog& fixtureLog() {
  static ProgressFixtureLog unloaded{};
  HMODULE module = GetModuleHandleA("ProgressFixtures.8bf");
  auto function =
      module ? reinterpret_cast<FixtureLogFunction>(reinterpret_cast<void*>(GetProcAddress(module, "fixtureLog")))
             : nullptr;
  // Without the module or its export, callers get a zeroed static log, so they never have to test
  // for null.
  return function ? *function() : unloaded;
}

void clearFixtureLog() {
  ProgressFixtureLog& log = fixtureLog();
  std::memset(const_cast<ProgressFixtureLog*>(&log), 0, sizeof log);
}

void setStripDelay(int milliseconds) {
  // Zero or a negative delay passes null, which deletes the variable rather than setting it to
  // "0".
  SetEnvironmentVariableA("FILTERHOST_FIXTURE_STRIP_MS",
                          milliseconds > 0 ? std::to_string(milliseconds).c_str() : nullptr);
}

namespace {
// 37 is odd, so any 256 consecutive indexes give 256 different bytes; index 7 gives 270 & 0xFF =
// 14, which inverted is 241.
unsigned char patternAt(size_t index) { return static_cast<unsigned char>((index * 37 + 11) & 0xFF); }
}  // namespace

Image::Image(int rows) : bytes(static_cast<size_t>(rows) * 4 * 3) {
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = patternAt(i);
  view = {static_cast<int>(bytes.size()), rows, 4, bytes.data()};
}

bool Image::untouched() const {
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] != patternAt(i)) return false;
  return true;
}

bool Image::inverted() const {
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] != static_cast<unsigned char>(255 - patternAt(i))) return false;
  return true;
}

// The test holds the fixture module too, so that its log outlives the instances the host loads
// and unloads again (a failed run gives back the instance it loaded).
Host::Host()
    : handle_(filterhost_create()),
      pinned_(LoadLibraryA((testsupport::fixtureFolder("progress") + "\\ProgressFixtures.8bf").c_str())) {
  EXPECT_NE(pinned_, nullptr);
  filterhost_unload_filters(handle_);
  filterhost_load_filters(handle_, testsupport::fixtureFolder("progress").c_str());
  filterhost_set_progress_callback(
      handle_,
      [](void* user, const char* filter, int done, int total) {
        auto* self = static_cast<Host*>(user);
        // A std::string must not be built from a null pointer, hence the substitute name.
        self->reports.push_back({filter != nullptr ? filter : "(null)", done, total});
        // The hook's reference points into the vector and holds only until the next report is
        // added.
        if (self->afterReport != nullptr) self->afterReport(*self, self->reports.back());
      },
      this);
}

Host::~Host() {
  filterhost_unload_filters(handle_);
  filterhost_destroy(handle_);
  // Null when LoadLibraryA failed, since the EXPECT in the constructor does not stop construction.
  if (pinned_ != nullptr) FreeLibrary(static_cast<HMODULE>(pinned_));
}

void Host::select(const char* filterName) {
  const int count = filterhost_filter_count(handle_);
  for (int index = 0; index < count; ++index) {
    if (std::strcmp(filterhost_filter_name_at(handle_, index), filterName) == 0) {
      // A failed ASSERT or FAIL returns from select only; the calling test carries on.
      ASSERT_EQ(filterhost_select_filter(handle_, index), 1);
      return;
    }
  }
  FAIL() << "no fixture filter named " << filterName;
}

}  // namespace progress
