// filterhost: applies Photoshop-compatible filter plug-ins (.8bf) to images in memory.
// This header is all an application needs; it stays valid C++11 without compiler extensions.
// Every char* text, in and out, is UTF-8 (folders, filter names); see filterhost_c.h.
#ifndef FILTERHOST_FILTERHOST_H
#define FILTERHOST_FILTERHOST_H

#include <windows.h>

#include "filterhost_version.h"

#if defined(FILTERHOST_BUILDING_LIBRARY)
#define FILTERHOST_API __declspec(dllexport)
#else
#define FILTERHOST_API __declspec(dllimport)
#endif

// The application's image: rows top to bottom without gaps, each row columns x 3 bytes of
// interleaved red, green, blue. A successful run overwrites the pixels in place; the library
// only reads them before that. rows and columns must each lie in 1..300000 and byteCount must
// be rows x columns x 3 (so at most 2147483647). Plug-ins that keep to the 16-bit coordinates
// of the plug-in interface refuse images with a side above 32767: such a run fails, the pixels
// untouched.
struct ImageBuffer {
  int byteCount;          // 0x00
  int rows;               // 0x04
  int columns;            // 0x08
  unsigned char* pixels;  // 0x10
};

// Channel orders of an ImageDescription's pixels, in memory order (imageLayoutBGRA is a
// Windows 32-bit bitmap: blue, green, red, alpha). The values are filterhost_c.h's
// FILTERHOST_LAYOUT_* values.
enum ImageLayout {
  imageLayoutRGB = 0,
  imageLayoutBGR = 1,
  imageLayoutRGBA = 2,
  imageLayoutBGRA = 3,
  imageLayoutGrey = 4,
  imageLayoutGreyAlpha = 5
};

// An image as the application holds it, for reapplyImage and selectAndApplyImage.
// Rows are rowBytes apart (padding after each row is never read or written); with bottomUp set
// the first row in memory is the bottom row, as in a bottom-up Windows bitmap. 16-bit samples
// are native unsigned numbers 0..65535. The plug-in gets the image in a mode its property list
// declares: grey is widened to RGB for a plug-in that takes only RGB (its result comes back as
// the luma (299 R + 587 G + 114 B + 500) / 1000), 16 bits are narrowed to 8 for a plug-in that
// takes only 8 ((v x 255 + 32767) / 65535, the result widened back by x 257), and alpha is given
// to the plug-in as a transparency plane only when it declares that it filters transparency
// (with or without a selection, as the run has one), else left as it is. An RGB image is never
// narrowed to grey: a plug-in that takes only grey refuses it, as one whose property list says
// it cannot filter such an image (flat or with transparency, with or without a selection).
// Inside the plug-in interface 16-bit samples run 0..32768.
// mask, when not null, is the selection: one byte a pixel, rows maskRowBytes apart in the same
// order as the pixels; each channel becomes (new x m + old x (255 - m) + 127) / 255, so 0 keeps
// a pixel and 255 takes the filter's output. A failed run changes no byte, and a successful one
// only the rows and columns the filter's output tiles reached. Where the plug-in takes the
// image's own form, its input tiles are the rows themselves, which plug-ins only read. Runs in a worker
// process (isolation, 32-bit plug-ins) take the same images with the same results, as long as
// the pixels and the mask together fit in 2147483647 bytes.
struct ImageDescription {
  int width;                  // 0x00  1..300000
  int height;                 // 0x04  1..300000
  int rowBytes;               // 0x08  >= width x channels x bitsPerChannel / 8
  int bottomUp;               // 0x0C  0 or 1
  int layout;                 // 0x10  an ImageLayout
  int bitsPerChannel;         // 0x14  8 or 16
  unsigned char* pixels;      // 0x18  the first byte in memory
  const unsigned char* mask;  // 0x20  optional
  int maskRowBytes;           // 0x28  >= width when there is a mask
};

// What the last operation on a host object came to: the same values as the C interface's
// filterhost_result (see filterhost_c.h for what each means). Values may be added.
enum class FilterHostResult : int {
  ok = 0,
  cancelled = 1,        // the user cancelled, or the plug-in reported userCanceledErr (-128)
  refusedArgument = 2,  // refused before anything ran; the host object is unchanged
  pluginError = 3,      // the plug-in returned an error code; the pixels are untouched
  pluginFault = 4,      // the plug-in crashed; pixels untouched, that instance never runs again
  notFound = 5,         // no such filter, a stale selection, or a module that does not load
  outOfMemory = 6,      // memory ran out inside the library; nothing was changed
  imageTooLarge = 7,    // a side is above 32767 and the plug-in cannot take such images
  workerFailed = 8,     // out of process: the worker crashed, hung past the timeout or exited
};

// Results of setState.
enum SetStateResult : int {
  setStateRestored = 0,
  setStateRestoreFailed = -1,  // the plug-in refused, crashed, or memory ran out
  setStateNameNotFound = -2,   // no filter of the saved name is in the catalog
  setStateMalformedBlob = -3,  // the blob's sizes or texts are inconsistent
};

// How loadFilters(folder, options) scans; zero-initialise it ("FilterScanOptions o = {};").
struct FilterScanOptions {
  bool recursive;  // also every sub-folder, depth first, after the folder's own files
  // A catalog cache file that the library reads and replaces (null for none): what each module
  // offered, keyed by its full path, size and modification time, so that a scan of unchanged
  // files opens none of them. A damaged or foreign cache is ignored and rewritten.
  const char* cachePath;
};

// What one loadFiltersCounted call added to the catalog.
struct FilterLoadCounts {
  int filters;  // filters appended to the catalog
  int refused;  // files met that offer no filter (refusedModuleCount grew by as many)
};

// The last operation's result in detail: the same layout as filterhost_c.h's
// filterhost_error_info. The texts are copies, valid until the next operation on the object.
struct FilterHostErrorInfo {
  int result;                       // a FilterHostResult
  int pluginError;                  // pluginError, cancelled: the plug-in's code; else 0
  int selector;                     // the selector (1..5) in which the plug-in failed, else 0
  unsigned int exceptionCode;       // pluginFault: e.g. 0xC0000005; else 0
  unsigned long long faultAddress;  // the faulting instruction's address
  unsigned long long faultOffset;   // that address less the base of faultModule
  char faultModule[260];            // file name of the module holding the address, "" if none
  char text[512];                   // lastError()'s text
};

// Hears the progress of a host object's runs and answers their abort test: the application
// implements it and hands it to setListener. Called during a run, from inside the plug-in's calls
// (on the thread that runs the plug-in); it must return quickly and must not call the library.
// A run out of process (FilterHostIsolation) is heard the same way, but on the thread that called
// the run, while it waits for the worker: the plug-in's figures as they were at each look (about
// 30 a second), and stopRequested at most once a look, when the plug-in has tested since the last.
class FilterHostListener {
 public:
  // done of total, 0 <= done <= total, total >= 1, for the filter of that name. A run's first
  // report is 0 of 1; then come the plug-in's own figures, at most about 30 a second; the last
  // comes as the run ends: total of total when it completed, else the last figures again.
  virtual void progress(const char* filterName, int done, int total) {
    (void)filterName;
    (void)done;
    (void)total;
  }
  // Asked whenever the plug-in tests for a stop; true stops the run, which then fails as cancelled
  // with the image untouched.
  virtual bool stopRequested() { return false; }

 protected:
  ~FilterHostListener() {}
};

// Where a host object's plug-ins run. Out of process, each runs in a worker process
// (filterhost-worker.exe, beside the DLL) that a crash, a hang or an exit of the plug-in takes
// down instead of the application; the run then fails and the image stays as it was. 32-bit
// plug-ins always run in the 32-bit worker (filterhost-worker32.exe), whatever the setting.
enum class FilterHostIsolation : int {
  inProcess = 0,  // the default
  outOfProcess = 1,
};

// The exported host interface. The order of the virtual operations is binary interface:
// never reorder or insert. Host objects share the process-wide catalog of filters, the
// loaded filter instances and the restore cache; destroying an object releases none of them,
// only the image-sized output copy kept after its last run (unloadFilters releases that too).
// Call the library from one thread at a time (requestCancel may come from any thread).
class FILTERHOST_API FilterHost {
 public:
  FilterHost();
  FilterHost(const FilterHost& other);
  FilterHost& operator=(const FilterHost& other);
  virtual ~FilterHost();

  // A new host object naming the same filter instance; the caller deletes it. Null (lastResult
  // outOfMemory) when memory is short.
  virtual FilterHost* clone() = 0;
  // Shows the "Select Filter" dialog owned by parent, then applies the chosen filter
  // (with the plug-in's own dialog, if it has one). True when a filter was chosen and ran; else
  // false with the pixels untouched, and lastResult says why (cancelled, refusedArgument, ...).
  virtual bool selectAndApply(ImageBuffer* image, HWND parent) = 0;
  // Runs the held filter again with the parameters of its last run or restore, no dialog. False
  // as selectAndApply; refusedArgument when no filter has been chosen.
  virtual bool reapply(ImageBuffer* image) = 0;
  // Name (UTF-8) of the chosen or restored filter; empty when none. Valid while the object lives.
  virtual const char* getFilterName() = 0;
  // Restores a blob from getState: a SetStateResult. The blob's size comes from its first bytes.
  virtual int setState(const unsigned char* blob) = 0;
  // Saves the held filter with its parameter block. The blob is allocated with malloc and the
  // caller releases it with free; no blob and size 0 when the object holds no instance.
  virtual void getState(unsigned char** blob, int* size) = 0;
  // Appends every filter found in the .8bf modules of folder (UTF-8) to the catalog. Modules are
  // read as data: no plug-in code runs, nor does any DLL a plug-in imports load, until a filter
  // is applied. A folder that is missing or cannot be listed adds nothing and is reported in
  // lastResult and lastError, as loadFiltersCounted reports it.
  virtual void loadFilters(const char* folder) = 0;
  // Empties the catalog and unloads every filter instance of the process. Refused
  // (lastResult refusedArgument, nothing unloaded) while a filter runs.
  virtual void unloadFilters() = 0;
  // True after loadFilters, until unloadFilters.
  virtual bool filtersLoaded() = 0;

  // Not virtual, so that the table above stays as it is.
  // setState for a blob of size bytes: setStateMalformedBlob when the blob's own size differs.
  int setStateSized(const unsigned char* blob, int size);
  // What the last operation on this object came to, and its one-line text ("" after success),
  // valid until the next operation on this object. Nothing thrown inside the library leaves an
  // operation; running out of memory gives FilterHostResult::outOfMemory.
  FilterHostResult lastResult() const;
  const char* lastError() const;
  // Releases the image-sized output copy that the library keeps after a run for the next run of
  // the same size (whichever host object ran last); the next run makes a new one.
  void trimMemory();
  // loadFilters with options; options as zero (no recursion, no cache) is loadFilters(folder).
  void loadFilters(const char* folder, const FilterScanOptions& options);
  // The files the scans met that offer no filter, in the order met, with the reason for each
  // ("not a module (no MZ header)", "no property list", "property list 16000 refused:
  // kind 'abcd' is not a filter ('8BFM')", "property list 16000: entry point 'Main' is not
  // exported", ...). Texts stay valid until unloadFilters; an index outside gives null.
  int refusedModuleCount();
  const char* refusedModulePath(int index);
  const char* refusedModuleReason(int index);
  // Applies to the instances this object loads from now on; clones take the setting along. The
  // environment variable FILTERHOST_ISOLATION=out-of-process makes it the default.
  void setIsolation(FilterHostIsolation isolation);
  FilterHostIsolation isolation() const;
  // How long one out-of-process call (a run with the plug-in's dialog, a restore) may take before
  // its worker is ended and the call fails; 0, the default, waits as long as it takes.
  void setWorkerTimeout(unsigned milliseconds);
  // The run watchdog of runs in the application's process: hung(user, filter name, silence in
  // milliseconds) is called once, on a thread of the library's, when the running plug-in has
  // called nothing back for milliseconds (time while its own dialog shows not counted). The
  // plug-in cannot be stopped in this process: the application reports it and ends, or waits.
  // 0 or a null hung: no watchdog (the default).
  void setRunTimeout(unsigned milliseconds, void (*hung)(void* user, const char* filterName, unsigned silentMs),
                     void* user);

  // Load results. loadFilters that says what it found: true when the folder was listed (an empty
  // one too). False for a null folder (lastResult refusedArgument), a call during a run
  // (refusedArgument), a folder that is missing, a file, or cannot be listed (notFound); lastError
  // then names the folder and the cause. counts (may be null) gets what the call added, 0 and 0
  // on failure. The loaded flag is set as loadFilters sets it.
  bool loadFiltersCounted(const char* folder, FilterLoadCounts* counts);
  bool loadFiltersCounted(const char* folder, const FilterScanOptions& options, FilterLoadCounts* counts);

  // The catalog, by index 0 .. filterCount() - 1, for an application's own Filter menu: what the
  // C interface's filterhost_filter_*_at calls answer. The texts (UTF-8) stay valid until
  // unloadFilters; an index outside the catalog gives null, 0, or aboutUnknown. These reads leave
  // lastResult alone.
  int filterCount();
  const char* filterNameAt(int index);
  const char* filterCategoryAt(int index);  // the property list's 'catg' text; "" when absent
  const char* filterModuleAt(int index);    // the module's path: the folder text, '\', file name
  int filterAddressBitsAt(int index);       // 64, or 32 for a module run in the 32-bit worker
  // The image modes the filter takes: bit m for the interface's image mode m (1 grey, 3 RGB,
  // 10 grey 16-bit, 11 RGB 48-bit), plus filterModeTransparency; a filter that declares none
  // takes 8-bit RGB.
  unsigned filterModesAt(int index);
  // aboutPresent, aboutAbsent, or aboutUnknown until showAbout asked the filter (or another of its
  // module and entry point) since it was loaded.
  int filterHasAboutAt(int index);
  // Chooses the filter at index as a confirmed "Select Filter" dialog would: the next reapply
  // loads it (with its own dialog, if it has one) and runs it. False (lastResult
  // refusedArgument) for an index outside the catalog, the object then unchanged.
  bool selectFilter(int index);

  // The last operation's result in detail (the plug-in's error code, a crash's exception code,
  // module and offset). False, *info untouched, for a null info.
  bool getErrorInfo(FilterHostErrorInfo* info) const;

  // The colours plug-ins are given, each 0xRRGGBB (8-bit red, green, blue), or noFilterColour
  // for the default: the image's centre pixel as the foreground, white as the background. They
  // apply to this object's runs from now on, clones take them along; false (nothing changed)
  // for a value outside 0..0xFFFFFF that is not noFilterColour.
  static const int noFilterColour = -1;
  bool setForegroundColour(int rgb);
  bool setBackgroundColour(int rgb);

  // Virtual operations added later, after the first nine so that those keep their places in the
  // table. They are not pure: a class of the application's own that derives from FilterHost
  // still compiles, and gets the behaviour given here for each.

  // reapply and setState with the window that owns the plug-in's dialogs (its platformData).
  // A null owner gives the foreground window, as reapply and setState do; selectAndApply gives
  // its parent. Here: reapply(image) and setState(blob), without the owner.
  virtual bool reapplyWithOwner(ImageBuffer* image, HWND owner);
  virtual int setStateWithOwner(const unsigned char* blob, HWND owner);
  // Shows the About box of the filter at catalog index (the cursor of the catalog's enumeration,
  // counted from 0), owned by owner, and returns when it is closed: aboutShown, aboutNone when the
  // filter has none, or a negative aboutFailed... code. Here: aboutFailedNoFilter.
  virtual int showAbout(int index, HWND owner);
  // The listener of this object's runs (null: none). Clones get the same listener. Here: ignored.
  virtual void setListener(FilterHostListener* listener);
  // Asks the run in progress on this object to stop; callable from any thread. The plug-in's
  // next abort test answers stop, and its next tile request is refused with the cancel code
  // (-128); the run then fails as cancelled with the image untouched. A request made while
  // nothing runs is dropped when the next run starts. Here: ignored.
  virtual void requestCancel();
  // reapplyWithOwner and selectAndApply on an image held as the application holds it (see
  // ImageDescription); a null image is refused. Here: false, nothing run.
  virtual bool reapplyImage(const ImageDescription* image, HWND owner);
  virtual bool selectAndApplyImage(const ImageDescription* image, HWND parent);
};

// Saved states as documents: a blob from getState (or a preset, the same as JSON text: see
// docs/presets.md) opened, read and changed key by key, and written back, without knowing its
// layout. The C interface's filterhost_state_* functions, as a class; a FilterState belongs to
// no host object. Codes are four-character codes as numbers ('xprR' is 0x78707252); a nested
// object is reached by a path of keys from the top, each the first object of that key.
struct FilterStateValue {
  int type;  // FilterStateType
  int integer;
  unsigned count;
  double number;
  unsigned unit;
  unsigned code;  // enumerated: the enumeration; class; object: the class
  unsigned enumValue;
  const unsigned char* bytes;  // text, string, alias, reference; valid until the next change
  int length;
};

enum FilterStateType : int {
  stateInteger = 1,
  stateFloat = 2,
  stateUnitFloat = 3,
  stateBoolean = 4,
  stateText = 5,
  stateAlias = 6,
  stateEnumerated = 7,
  stateClass = 8,
  stateObject = 9,
  stateCount = 10,
  stateString = 11,
  stateReference = 12,
  stateScopedClass = 13,
  stateScopedObject = 14,
};

class FILTERHOST_API FilterState {
 public:
  // Null on refusal, with the reason (UTF-8) in why, cut to whySize bytes (why may be null).
  static FilterState* open(const unsigned char* blob, int size, char* why, int whySize);
  static FilterState* fromPreset(const char* json, int length, char* why, int whySize);
  // No block and no scripting parameters; null when a text is empty or too long.
  static FilterState* create(const char* filterName, const char* modulePath);
  ~FilterState();
  FilterState(const FilterState&) = delete;
  FilterState& operator=(const FilterState&) = delete;

  // The blob (release with free) and the preset (zero-terminated, release with free).
  FilterHostResult write(unsigned char** blob, int* size) const;
  FilterHostResult toPreset(char** json) const;

  const char* filterName() const;
  const char* modulePath() const;
  FilterHostResult setFilter(const char* filterName, const char* modulePath);
  int block(const unsigned char** bytes) const;
  FilterHostResult setBlock(const unsigned char* bytes, int size);

  // As filterhost_state_key_count, _key_at, _get, _set, _remove and _has_parameters.
  int keyCount(const unsigned* path, int depth) const;
  FilterHostResult keyAt(const unsigned* path, int depth, int index, unsigned* key, FilterStateValue* value) const;
  FilterHostResult get(const unsigned* path, int depth, unsigned key, FilterStateValue* value) const;
  FilterHostResult set(const unsigned* path, int depth, unsigned key, const FilterStateValue& value);
  FilterHostResult remove(const unsigned* path, int depth, unsigned key);
  bool hasParameters() const;

 private:
  explicit FilterState(void* state);
  void* state_;
};

// Results of showAbout.
const int aboutShown = 1;            // the plug-in showed its About box; it has been closed
const int aboutNone = 0;             // the filter has no About box: it showed nothing
const int aboutFailedNoFilter = -1;  // no filter at that catalog index
const int aboutFailedModule = -2;    // the module cannot be loaded or lacks its entry point
const int aboutFailedFault = -3;     // the plug-in raised an exception (a crash) in the call

// Answers of filterHasAboutAt (the values of filterhost_c.h's filterhost_filter_has_about_at).
const int aboutPresent = 1;
const int aboutAbsent = 0;
const int aboutUnknown = -1;
// The bit of filterModesAt for a filter that filters a transparency plane.
const unsigned filterModeTransparency = 0x80000000u;

// Creates a host object; the caller ends it with delete.
extern "C" FILTERHOST_API FilterHost* getFilterHost();

// The version of the DLL in use, "major.minor.patch" (FILTERHOST_VERSION_STRING: the header's).
extern "C" FILTERHOST_API const char* getFilterHostVersion();

#endif
