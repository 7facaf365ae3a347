// filterhost: applies Photoshop-compatible filter plug-ins (.8bf) to an 8-bit RGB image in memory.
// This header is all an application needs; it stays valid C++11 without compiler extensions.
#ifndef FILTERHOST_FILTERHOST_H
#define FILTERHOST_FILTERHOST_H

#include <windows.h>

#if defined(FILTERHOST_BUILDING_LIBRARY)
#define FILTERHOST_API __declspec(dllexport)
#else
#define FILTERHOST_API __declspec(dllimport)
#endif

// The application's image: rows top to bottom without gaps, each row columns x 3 bytes of
// interleaved red, green, blue. A successful run overwrites the pixels in place.
// rows and columns must each lie in 1..32767; byteCount must be rows x columns x 3.
struct ImageBuffer {
  int byteCount;          // 0x00
  int rows;               // 0x04
  int columns;            // 0x08
  unsigned char* pixels;  // 0x10
};

// The exported host interface. The order of the virtual operations is binary interface:
// never reorder or insert. Host objects share the process-wide catalog of filters, the
// loaded filter instances and the restore cache; destroying an object releases none of them.
// Call the library from one thread at a time.
class FILTERHOST_API FilterHost {
 public:
  FilterHost();
  FilterHost(const FilterHost& other);
  FilterHost& operator=(const FilterHost& other);
  virtual ~FilterHost();

  // A new host object naming the same filter instance; the caller deletes it.
  virtual FilterHost* clone() = 0;
  // Shows the "Select Filter" dialog owned by parent, then applies the chosen filter
  // (with the plug-in's own dialog, if it has one). True when a filter was chosen and ran.
  virtual bool selectAndApply(ImageBuffer* image, HWND parent) = 0;
  // Runs the held filter again with the parameters of its last run or restore, no dialog.
  virtual bool reapply(ImageBuffer* image) = 0;
  // Name of the chosen or restored filter; empty when none. Valid while the object lives.
  virtual const char* getFilterName() = 0;
  // Restores a blob from getState: 0 on success, -1 the restore failed, -2 no filter of that name,
  // -3 a malformed blob.
  virtual int setState(const unsigned char* blob) = 0;
  // Saves the held filter with its parameter block. The blob is allocated with malloc and the
  // caller releases it with free; no blob and size 0 when the object holds no instance.
  virtual void getState(unsigned char** blob, int* size) = 0;
  // Appends every filter found in the .8bf modules of folder to the catalog.
  virtual void loadFilters(const char* folder) = 0;
  // Empties the catalog and unloads every filter instance of the process.
  virtual void unloadFilters() = 0;
  // True after loadFilters, until unloadFilters.
  virtual bool filtersLoaded() = 0;
};

// Creates a host object; the caller ends it with delete.
extern "C" FILTERHOST_API FilterHost* getFilterHost();

#endif
