// Test helpers around the engine's fixture modules: a host over their folder, the probe's
// exports, images with a reference pattern, and a look at the host object's fields.
#ifndef FILTERHOST_TESTS_ENGINE_PROBESUPPORT_H
#define FILTERHOST_TESTS_ENGINE_PROBESUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "filterhost/filterhost_c.h"
#include "host/FilterHostInternal.h"

namespace probe {

// The folder that holds engine_probe.8bf and engine_reader.8bf.
std::string folder();
// Unloads everything, then scans the folder: every test starts from the same catalog and an
// empty instance table.
void loadCatalog(filterhost_host* host, const std::string& from = folder());
// Catalog index of the first filter with this name; -1 when there is none.
int indexOf(filterhost_host* host, const char* name);

// The probe module's recorder, reached through the same module the host loads.
std::string selectors();
std::vector<long long> dataWords();
void reset();
void setBlockKey(int key);
void setFaultSelector(int selector);
// Code the probe runs inside the first continue call of every run (null: none).
void setCallDuringContinue(void (*call)(void*), void* context);
// What "Tunable Continue Error" reports, in which continue call (0 = first), with which message.
void setContinueFailure(int call, int code, const char* message);

// The reader module's snapshots.
const unsigned char* recordAt(int selector);
void* windowAt(int selector);  // what platformData's hwnd held during that call
bool markersKept(int selector);
const unsigned char* bigDocumentAt(int selector);  // the 92-byte block read during that call
void forgetRecords();

// An image of rows x columns whose bytes follow a pattern that differs from position to position.
struct Image {
  std::vector<unsigned char> bytes;
  filterhost_image view{};
  Image(int rows, int columns);
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
};
unsigned char patternAt(size_t index);
// The probe's output: the first invertedRows rows XOR key, the rest zero.
std::vector<unsigned char> expectedOutput(int rows, int columns, int invertedRows, uint8_t key);

// A host object, closed with filterhost_destroy.
struct Host {
  filterhost_host* handle = filterhost_create();
  Host() = default;
  explicit Host(filterhost_host* adopted) : handle(adopted) {}
  ~Host() { filterhost_destroy(handle); }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  FilterHostInternal& fields() const;
  // Chooses the named filter without the dialog; false when the catalog lacks it.
  bool select(const char* name) const;
  bool reapply(Image& image) const { return filterhost_reapply(handle, &image.view) != 0; }
};

}  // namespace probe

#endif
