// The one implementation of FilterHost. The order of the virtual operations is binary interface:
// the exported ones first, as the public header declares them, then the library's own.
#ifndef FILTERHOST_HOST_FILTERHOSTINTERNAL_H
#define FILTERHOST_HOST_FILTERHOSTINTERNAL_H

#include <atomic>
#include <cstddef>
#include <span>

#include "catalog/Catalog.h"
#include "run/portable/ImageLayout.h"
#include "run/RunContext.h"
#include "run/portable/RunMonitor.h"
#include "run/RunWatchdog.h"
#include "filterhost/FilterHost.h"
#include "host/ErrorReport.h"
#include "host/HostState.h"
#include "host/IsolatedRuns.h"
#include "host/LibraryState.h"
#include "host/portable/StateBlob.h"
#include "suites/ParameterBlock.h"

struct FilterInstance;
struct RunnerCall;

// The library's own module, stored by DllMain on every call.
extern HINSTANCE libraryModuleHandle;

class FilterHostInternal : public FilterHost {
 public:
  FilterHostInternal();
  ~FilterHostInternal() override;

  FilterHost* clone() override;
  bool selectAndApply(ImageBuffer* image, HWND parent) override;
  bool reapply(ImageBuffer* image) override;
  const char* getFilterName() override;
  int setState(const unsigned char* blob) override;
  void getState(unsigned char** blob, int* size) override;
  void loadFilters(const char* folder) override;
  using FilterHost::loadFilters;
  void unloadFilters() override;
  bool filtersLoaded() override;
  bool reapplyWithOwner(ImageBuffer* image, HWND owner) override;
  int setStateWithOwner(const unsigned char* blob, HWND owner) override;
  int showAbout(int index, HWND owner) override;
  void setListener(FilterHostListener* listener) override;
  void requestCancel() override;
  bool reapplyImage(const ImageDescription* image, HWND owner) override;
  bool selectAndApplyImage(const ImageDescription* image, HWND parent) override;

  virtual void applyFilter(int* instanceId, int catalogIndex, int byteCount, int rows, int columns,
                           unsigned char* pixels, bool* succeeded);
  virtual void nextFilterName(char* name, int* cursor, bool* more);
  virtual void reserved1();
  virtual void reserved2();
  virtual void captureState(unsigned char** parameterBytes, int* parameterLength, unsigned char** modulePath,
                            int* pathLength, int instanceId);
  // Finds the saved state's filter, loads it and attaches its saved settings, or hands out the
  // instance already restored from the same blob bytes. *result: the instance id, or a setState
  // failure code.
  virtual void restoreInstance(const host::stateblob::StateFields& fields, std::span<const std::byte> blob,
                               int* result);

  // The operations behind the exported ones, which add the exception barrier around them.
  bool selectAndApplyChecked(ImageBuffer* image, HWND parent);
  bool reapplyChecked(ImageBuffer* image);
  bool selectAndApplyDescribed(const ImageDescription* image, HWND parent);
  bool reapplyDescribed(const ImageDescription* image);
  int setStateChecked(const unsigned char* blob, const int* size);
  void getStateChecked(unsigned char** blob, int* size);
  // The settings a save writes for an instance, and its module path; false when the instance
  // does not exist or its block is above the largest a blob carries. May throw std::bad_alloc.
  bool capturedSettings(int instanceId, suites::parameterblock::Settings* settings, std::string* modulePath);
  // Scans folder into the catalog and reports the outcome; false when the folder was not listed.
  // counts (may be null): what the scan added.
  bool loadFiltersChecked(const char* folder, const catalog::ScanOptions& options = {},
                          FilterLoadCounts* counts = nullptr);
  // The catalog's refused files: their number, and a file's path or reason (null outside).
  int refusedModuleCountChecked() const;
  const char* refusedModuleText(int index, bool path) const;
  void unloadFiltersChecked();
  bool selectFilterChecked(int catalogIndex);  // as a confirmed dialog would, without it
  // True when the state's instance id names a loaded instance (never for -1): an id taken before
  // unloadFilters names nothing.
  bool holdsLiveInstance() const;

  // The process-wide catalog, instances and restore cache that every host object shares.
  LibraryState& library = libraryState();
  HINSTANCE moduleHandle;
  HostState state;
  ErrorReport report;
  IsolationSettings isolationSettings = IsolationSettings::fromEnvironment();

  RunCallbacks callbacks;                    // the application's progress and abort callbacks
  RunColours colours;                        // the application's colours for every run
  unsigned runTimeoutMs = 0;                 // the run watchdog's limit of silence; 0: none
  HangHandler hangHandler;                   // what the watchdog tells of a run that hangs
  std::atomic<bool> cancelRequested{false};  // raised by requestCancel from any thread
  HWND callOwner = nullptr;                  // the owner window of the operation in progress; null: foreground

 private:
  // Runs the held (or, with instanceId -1, a fresh) instance of catalogIndex on image and reports
  // the outcome. *ranInstance: the instance that ran and stays loaded, -1 when none does. With
  // dialogAfter, a fresh instance opens its dialog with the settings of instance dialogAfter (-1:
  // none), as the selection path does.
  static constexpr int noDialog = -2;
  bool runInstance(int instanceId, int catalogIndex, const run::pixels::ImageView& image, int* ranInstance,
                   int dialogAfter = noDialog);
  void openDialogWithSettingsOf(int freshId, int previousId);
  // What a call to a runner is given by this object: its owner window, colours, limits.
  RunnerCall runnerCall() const;
  // The two run operations on an image the refusals have passed.
  bool selectAndApplyView(const run::pixels::ImageView& image, HWND parent);
  bool reapplyView(const run::pixels::ImageView& image);
};

// Sets the host's owner window for the length of one operation.
class OwnerScope {
 public:
  OwnerScope(FilterHostInternal& host, HWND owner) : host_(host), previous_(host.callOwner) { host.callOwner = owner; }
  ~OwnerScope() { host_.callOwner = previous_; }
  OwnerScope(const OwnerScope&) = delete;
  OwnerScope& operator=(const OwnerScope&) = delete;

 private:
  FilterHostInternal& host_;
  HWND previous_;
};

#endif
