// The filterhost calls behind apply-filter: scanning, choosing a filter by name or index,
// restoring a saved state, and running the filter over a picture.
#include "FilterSession.h"

#include <windows.h>

#include <cstdio>

#include "ClosestNames.h"
#include "FileSystem.h"
#include "Interrupt.h"
#include "OwnerWindow.h"
#include "ToolError.h"

namespace {

// Why a run that may show a dialog failed without a display, and what to do instead.
const char* const noDisplayAdvice =
    "may ask for its settings in a dialog, which needs a display, and there is none (DISPLAY is not set): "
    "run it on the desktop, over ssh -X or under xvfb-run, or give its settings with --state FILE (saved by "
    "--save-state on a run with a display)";

// The description only borrows: its pixels and mask fields point into the caller's picture and
// vector, so both must stay alive and must not be resized until the run that uses the description
// has returned.
filterhost_image_description imageOf(Picture& picture, const std::vector<uint8_t>* mask) {
  filterhost_image_description image{};
  image.width = picture.width;
  image.height = picture.height;
  image.rowBytes = static_cast<int>(picture.rowBytes());
  image.bottomUp = 0;
  image.layout = picture.layout;
  image.bitsPerChannel = picture.bitsPerChannel;
  image.pixels = picture.samples.data();
  if (mask != nullptr) {
    image.mask = mask->data();
    // The mask has one byte a pixel and no padding, so its row stride is the width itself: 640
    // bytes for a picture 640 pixels wide, whatever the picture's own rowBytes is.
    image.maskRowBytes = picture.width;
  }
  return image;
}

// Constructing a std::string from a null pointer is undefined, so the library's C strings pass
// through here and null becomes an empty string. checkRun relies on that when it tests for a
// missing error text.
std::string text(const char* value) { return value ? value : ""; }

// A plain function that fits the C callback. The user pointer is the display that showProgress
// registered together with it, which is why the cast holds.
void toDisplay(void* user, const char* filterName, int done, int total) {
  static_cast<ProgressDisplay*>(user)->report(filterName, done, total);
}

}  // namespace

// The destructor does not run when a constructor throws, so each throw here either comes before a
// host exists or releases the host by hand first. folder_ keeps the name as the user typed it, for
// messages, while the scan gets the absolute path.
FilterSession::FilterSession(const std::string& folder, bool recursive, bool allowEmpty, bool isolate,
                             const std::string& catalogCache)
    : host_(nullptr), folder_(folder) {
  const std::string absolute = files::absolutePath(folder);
  if (!files::isFolder(absolute)) throw ToolError(folder, "plug-in folder not found");
  host_ = filterhost_create();
  if (host_ == nullptr) throw ToolError(folder, "cannot create a filter host");
  if (isolate) filterhost_set_isolation(host_, FILTERHOST_ISOLATION_OUT_OF_PROCESS);
  // The options hold a bare pointer into catalogCache, which lives until the constructor returns
  // and so outlasts the scan. An empty name becomes null, meaning no cache file.
  filterhost_scan_options options = {recursive ? 1 : 0, catalogCache.empty() ? nullptr : catalogCache.c_str()};
  filterhost_load_filters_with(host_, absolute.c_str(), &options);
  if (filterhost_filter_count(host_) == 0 && !allowEmpty) {
    // The count has to be read while the host still exists; the message that uses it is put
    // together after the host is destroyed.
    const int refused = filterhost_refused_count(host_);
    filterhost_unload_filters(host_);
    filterhost_destroy(host_);
    std::string why = "no .8bf module here describes a usable filter";
    if (refused > 0)
      why = std::to_string(refused) + (refused == 1 ? " file was" : " files were") +
            " not listed; 'list --verbose' says why";
    throw ToolError(folder, "no filters found (" + why + ")");
  }
  // Registered last, when nothing below can throw any more, so the interrupt code is not left with
  // a host that a failed constructor has destroyed.
  interrupt::cancelRunsOf(host_);
}

FilterSession::~FilterSession() {
  interrupt::cancelRunsOf(nullptr);  // before the host goes, which the handler's thread may name
  filterhost_unload_filters(host_);
  filterhost_destroy(host_);
}

// An unset colour is passed on as the library's default marker instead of being skipped, so a
// second call with unset values also takes back colours set earlier.
void FilterSession::setColours(std::optional<int> foreground, std::optional<int> background) {
  filterhost_set_foreground_colour(host_, foreground.value_or(FILTERHOST_DEFAULT_COLOUR));
  filterhost_set_background_colour(host_, background.value_or(FILTERHOST_DEFAULT_COLOUR));
}

// Each row's index equals its position in the vector, and find and showAbout subscript the result
// on that basis. The strings are copies, so the rows do not depend on the library's buffers.
std::vector<CatalogRow> FilterSession::catalog() const {
  std::vector<CatalogRow> rows;
  const int count = filterhost_filter_count(host_);
  for (int index = 0; index < count; ++index)
    rows.push_back({index, text(filterhost_filter_name_at(host_, index)),
                    text(filterhost_filter_category_at(host_, index)), text(filterhost_filter_module_at(host_, index)),
                    filterhost_filter_address_bits_at(host_, index),
                    filterhost_filter_is_managed_at(host_, index) == 1});
  return rows;
}

std::vector<RefusedRow> FilterSession::refused() const {
  std::vector<RefusedRow> rows;
  const int count = filterhost_refused_count(host_);
  for (int index = 0; index < count; ++index)
    rows.push_back({text(filterhost_refused_path_at(host_, index)), text(filterhost_refused_reason_at(host_, index))});
  return rows;
}

// At least one of name and index must be given, and an index must be zero or more. With an index,
// the name only serves as a cross-check; without one, the name must match exactly one row.
int FilterSession::find(const std::string* name, const int* index) const {
  const std::vector<CatalogRow> rows = catalog();
  int chosen = -1;
  if (index != nullptr) {
    if (*index >= static_cast<int>(rows.size()))
      throw ToolError(folder_, "no filter at index " + std::to_string(*index) + " (the folder has " +
                                   std::to_string(rows.size()) + ")");
    // Giving both guards against an index that now means another filter, for example after the
    // folder's contents changed: the mismatch is reported and nothing is chosen.
    if (name != nullptr && rows[static_cast<size_t>(*index)].name != *name)
      throw ToolError(*name, "the filter at index " + std::to_string(*index) + " is '" +
                                 rows[static_cast<size_t>(*index)].name + "'");
    chosen = *index;
  } else {
    int matches = 0;
    for (const CatalogRow& row : rows) {
      if (row.name != *name) continue;
      // Only the first match sets chosen; later ones are just counted. With the name at indexes 2
      // and 5, chosen is 2 and matches ends at 2, so the ambiguity error below is thrown and the 2
      // is not returned.
      if (matches++ == 0) chosen = row.index;
    }
    if (matches == 0) {
      std::vector<std::string> names;
      for (const CatalogRow& row : rows) names.push_back(row.name);
      std::string suggestion;
      // Each step leaves its quote open for the next to close. For Blur and Blur More the text
      // grows to "did you mean 'Blur", then "did you mean 'Blur' or 'Blur More", and the line
      // after the loop closes it with "'? ". Without close names it stays empty and the message
      // only points to 'list'.
      for (const std::string& close : closestNames(*name, names))
        suggestion += (suggestion.empty() ? "did you mean '" : "' or '") + close;
      if (!suggestion.empty()) suggestion += "'? ";
      throw ToolError(*name, "no filter of this name in " + folder_ + " (" + suggestion + "see 'list')");
    }
    if (matches > 1)
      throw ToolError(*name, std::to_string(matches) + " filters have this name; choose one with --index (see 'list')");
  }
  return chosen;
}

void FilterSession::choose(const std::string* name, const int* index) {
  const int chosen = find(name, index);
  if (!filterhost_select_filter(host_, chosen))
    throw ToolError(folder_, "cannot select the filter at index " + std::to_string(chosen));
}

void FilterSession::restore(const std::string& stateFile, const std::vector<unsigned char>& blob,
                            const std::string& filterName) {
  switch (filterhost_set_state_sized(host_, blob.data(), static_cast<int>(blob.size()))) {
    // The flag has two later effects: apply passes the plain console window instead of asking for
    // an owner window, and checkRun no longer blames a missing display for a failure.
    case FILTERHOST_SET_STATE_RESTORED: restored_ = true; return;
    case FILTERHOST_SET_STATE_NAME_NOT_FOUND:
      throw ToolError(stateFile, "its filter '" + filterName + "' is not in " + folder_);
    case FILTERHOST_SET_STATE_MALFORMED_BLOB:
      throw ToolError(stateFile, "not a saved filter state: the library refused it");
    default:
      // The return value alone does not tell a plug-in crash from settings that were turned down,
      // so the host's last result is consulted to word the error.
      if (filterhost_last_result(host_) == FILTERHOST_PLUGIN_FAULT)
        throw ToolError(stateFile, text(filterhost_last_error(host_)) + " while taking back its settings");
      throw ToolError(stateFile, "the filter '" + filterName + "' could not take back its settings");
  }
}

// The display is kept here as well as given to the library, because checkRun has to finish it
// after the run.
void FilterSession::showProgress(ProgressDisplay* display) {
  display_ = display;
  filterhost_set_progress_callback(host_, display != nullptr ? toDisplay : nullptr, display);
}

void FilterSession::checkRun(int applied, const std::string& subject) {
  // Read once, so that a Ctrl+C arriving while this method works cannot make its later decisions
  // disagree.
  const bool interrupted = interrupt::requested();
  // Finished before anything is thrown, so the display is closed after failed and cancelled runs
  // too. A run that completed after a Ctrl+C counts as not completed.
  if (display_ != nullptr) display_->finish(applied != 0 && !interrupted);
  if (applied != 0 && !interrupted) return;
  // Without a display a dialog cannot show: whatever the filter made of that (a cancel, an error
  // of its own), the user needs to hear why and what to do instead.
  const int result = filterhost_last_result(host_);
  if (applied == 0 && !interrupted && !restored_ && !displayAvailable() &&
      (result == FILTERHOST_CANCELLED || result == FILTERHOST_PLUGIN_ERROR))
    throw ToolError(subject, "filter '" + filterName() + "' " + noDisplayAdvice + "; nothing was written");
  const bool cancelled = interrupted || result == FILTERHOST_CANCELLED;
  // A non-zero applied here means the run succeeded but Ctrl+C came meanwhile. The library then
  // has no error to tell, so cause stays empty and the next line says the filter was cancelled.
  std::string cause = applied != 0 ? "" : text(filterhost_last_error(host_));
  if (cause.empty()) cause = cancelled ? "filter '" + filterName() + "' was cancelled" : "the filter did not run";
  ToolError error(subject, cause + "; nothing was written");
  // Only a cancel changes the exit code, so callers can tell it from a real failure.
  if (cancelled) error.exitCode = exitCancelled;
  throw error;
}

void FilterSession::limitRuns(int seconds, HangReport hung, void* user) {
  hung_ = hung;
  hungUser_ = user;
  // 30 seconds become 30000 ms. Zero stays zero and also removes the callback below. The product
  // is unsigned, so seconds must not be negative, and 4294967 is the largest value that fits in 32
  // bits.
  const unsigned milliseconds = static_cast<unsigned>(seconds) * 1000u;
  filterhost_set_run_timeout(host_, milliseconds, milliseconds != 0 ? onHang : nullptr, this);
  // Out of process the library ends the worker of a run that called nothing back for as long (its
  // dialog's time not counted), and one whose other calls take longer.
  filterhost_set_worker_timeout(host_, milliseconds);
}

// Called while the run is still stuck in apply or selectAndApply, so it uses only what was stored
// before that run: the subject and the hang report of limitRuns.
void FilterSession::onHang(void* context, const char* filterName, unsigned silentMs) {
  auto* self = static_cast<FilterSession*>(context);
  const std::string cause = "filter '" + text(filterName) + "' hangs: it called nothing back for " +
                            std::to_string(silentMs / 1000) + " s; nothing was written";
  if (self->hung_ != nullptr) {
    self->hung_(self->hungUser_, self->subject_, cause);
  } else {
    std::fprintf(stderr, "apply-filter: %s: %s\n", self->subject_.c_str(), cause.c_str());
    std::fflush(stderr);
  }
  // Ends the process with the stuck plug-in still in it. The other threads are not unwound, so the
  // session's destructor does not run.
  ExitProcess(1);
}

void FilterSession::apply(Picture& picture, const std::vector<uint8_t>* mask, const std::string& subject) {
  if (interrupt::requested()) checkRun(0, subject);  // Ctrl+C before the run: it is not started
  // Set before the run starts, because onHang reads it while the run is still going on.
  subject_ = subject;
  const filterhost_image_description image = imageOf(picture, mask);
  // The tool's window owns the plug-in's dialogs, as it owns the selection dialog. A restored
  // state shows none, and needs no window made for it.
  checkRun(filterhost_reapply_image(host_, &image, restored_ ? GetConsoleWindow() : ownerWindow()), subject);
}

void FilterSession::selectAndApply(Picture& picture, const std::vector<uint8_t>* mask, const std::string& subject) {
  // With 0 for applied, checkRun throws on every path, so neither the dialog nor the run is
  // reached after a Ctrl+C.
  if (interrupt::requested()) checkRun(0, subject);
  subject_ = subject;
  const filterhost_image_description image = imageOf(picture, mask);
  checkRun(filterhost_select_and_apply_image(host_, &image, ownerWindow()), subject);
}

bool FilterSession::showAbout(int index) {
  // Copied, since the catalog is a temporary that is gone after this statement. The index must be
  // a valid one, such as find returns.
  const std::string name = catalog()[static_cast<size_t>(index)].name;
  switch (filterhost_show_about(host_, index, ownerWindow())) {
    case FILTERHOST_ABOUT_SHOWN: return true;
    case FILTERHOST_ABOUT_NONE: return false;
    default: throw ToolError(name, text(filterhost_last_error(host_)));
  }
}

// The library gives modes by catalog index, so the current filter is looked up by its name. If no
// row has that name, RGB is assumed.
unsigned FilterSession::modes() const {
  const std::string name = filterName();
  for (const CatalogRow& row : catalog())
    if (row.name == name) return filterhost_filter_modes_at(host_, row.index);
  return FILTERHOST_MODE_RGB;
}

std::string FilterSession::filterName() const { return text(filterhost_filter_name(host_)); }

std::vector<unsigned char> FilterSession::state() const {
  unsigned char* blob = nullptr;
  int size = 0;
  filterhost_get_state(host_, &blob, &size);
  std::vector<unsigned char> bytes;
  if (blob != nullptr && size > 0) bytes.assign(blob, blob + size);
  // The library allocated the blob, so its own function frees it, once the bytes have been copied
  // out.
  filterhost_free_state(blob);
  return bytes;
}
