// The one implementation of FilterHost. The order of the virtual operations is binary interface:
// the exported ones first, as the public header declares them, then the library's own.
#ifndef FILTERHOST_HOST_FILTERHOSTINTERNAL_H
#define FILTERHOST_HOST_FILTERHOSTINTERNAL_H

#include "filterhost/FilterHost.h"

// The library's own module, stored by DllMain on every call.
extern HINSTANCE libraryModuleHandle;

// Results of setState.
constexpr int setStateRestored = 0;
constexpr int setStateRestoreFailed = -1;
constexpr int setStateNameNotFound = -2;
constexpr int setStateMalformedBlob = -3;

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
  void unloadFilters() override;
  bool filtersLoaded() override;

  virtual void applyFilter(int* instanceId, int catalogIndex, int byteCount, int rows, int columns,
                           unsigned char* pixels, bool* succeeded);
  virtual void nextFilterName(char* name, int* cursor, bool* more);
  virtual void reserved1();
  virtual void reserved2();
  virtual void captureState(unsigned char** parameterBytes, int* parameterLength,
                            unsigned char** modulePath, int* pathLength, int instanceId);
  virtual void restoreInstance(const unsigned char* parameterBytes, const int* parameterLength,
                               const char* name, int key, int* result);

  // Sets instanceId together with the instance table's generation, so that an id held across
  // unloadFilters is recognised as naming nothing. Whatever stores a new id uses this.
  void holdInstance(int id);
  // True when instanceId names an instance of the current table (never for -1).
  bool holdsLiveInstance() const;

  int instanceId = -1;
  HINSTANCE moduleHandle;
  bool hasSelection = false;
  int selectedIndex = -1;
  char filterName[256] = {};
  unsigned instanceGeneration = 0;  // the table generation in which instanceId was taken
};

#endif
