// One host object of the filterhost DLL with its plug-in folder loaded, through the library's
// C interface, as any application would use it.
#ifndef APPLY_FILTER_FILTERSESSION_H
#define APPLY_FILTER_FILTERSESSION_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Picture.h"
#include "ProgressDisplay.h"
#include "filterhost/filterhost_c.h"

struct RefusedRow {
  std::string module;
  std::string reason;
};

struct CatalogRow {
  int index;
  std::string name;
  std::string category;
  std::string module;
  int addressBits;  // 64, or 32 for a module that runs in the 32-bit worker
  bool managed;     // a .NET module, which always runs in a worker
};

class FilterSession {
 public:
  // Scans folder (and its sub-folders when recursive); throws ToolError when it is missing or,
  // unless allowEmpty, holds no filter.
  // isolate: every filter runs in a worker process of its own address size.
  // catalogCache: a catalog cache file (absolute) that the scan reads and writes; empty for none.
  explicit FilterSession(const std::string& folder, bool recursive = false, bool allowEmpty = false,
                         bool isolate = false, const std::string& catalogCache = "");
  ~FilterSession();
  FilterSession(const FilterSession&) = delete;
  FilterSession& operator=(const FilterSession&) = delete;

  // The colours the filters are given, 0xRRGGBB; unset: the library's defaults.
  void setColours(std::optional<int> foreground, std::optional<int> background);
  std::vector<CatalogRow> catalog() const;
  // The files of the folder that offer no filter, with the library's reason for each.
  std::vector<RefusedRow> refused() const;
  // The catalog index of the filter by name and/or index; throws ToolError for no match or an
  // ambiguous name.
  int find(const std::string* name, const int* index) const;
  // Chooses the filter by name and/or index, as find finds it.
  void choose(const std::string* name, const int* index);
  // Shows the About box of the filter at index, owned by the console window; false when the
  // filter has none. Throws ToolError when the module cannot be loaded or crashes.
  bool showAbout(int index);
  // The library's progress reports go to display (null: nowhere); it must outlive the session.
  void showProgress(ProgressDisplay* display);
  // Restores a saved state (already checked); throws ToolError when the library refuses it.
  void restore(const std::string& stateFile, const std::vector<unsigned char>& blob, const std::string& filterName);
  // Runs the chosen filter over the picture, limited by mask (one byte a pixel) when given, its
  // dialogs owned by the console window; on failure or cancel throws a ToolError about subject
  // with the library's one-line report, the picture unchanged. Ctrl+C or Ctrl+Break cancels the
  // run, and a run that returns after one is not used either: the user asked for nothing more to
  // be written.
  void apply(Picture& picture, const std::vector<uint8_t>* mask, const std::string& subject);
  // Runs that call nothing back for seconds (0: no limit; the plug-in's own dialog open does not
  // count) hang. Out of process the worker is ended and the run fails as apply says. In this
  // process, where a plug-in's code cannot be stopped, hung(user, subject, cause) is called on
  // another thread (null: the cause is printed on stderr as every error is), and the process then
  // ends with exit code 1.
  using HangReport = void (*)(void* user, const std::string& subject, const std::string& cause);
  void limitRuns(int seconds, HangReport hung = nullptr, void* user = nullptr);
  // Shows the selection dialog, then runs the choice; throws as apply does.
  void selectAndApply(Picture& picture, const std::vector<uint8_t>* mask, const std::string& subject);
  // The image modes the chosen filter declares (FILTERHOST_MODE_* bits).
  unsigned modes() const;
  std::string filterName() const;
  // The current state blob; empty when the host holds no filter.
  std::vector<unsigned char> state() const;

 private:
  // Throws for a run that did not complete, or that completed after a Ctrl+C.
  void checkRun(int applied, const std::string& subject);

  static void onHang(void* self, const char* filterName, unsigned silentMs);

  filterhost_host* host_;
  bool restored_ = false;  // the filter and its settings came from a saved state: no dialog shows
  std::string folder_;
  std::string subject_;  // the image being filtered, for the hang report
  HangReport hung_ = nullptr;
  void* hungUser_ = nullptr;
  ProgressDisplay* display_ = nullptr;
};

#endif
