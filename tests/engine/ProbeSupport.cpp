// Test helpers around the engine's fixture modules (see ProbeSupport.h).
#include "engine/ProbeSupport.h"

#include <windows.h>

#include <sstream>
#include <stdexcept>

#include "filterhost/FilterHost.h"
#include "support/TestSupport.h"

namespace probe {
namespace {

// The test holds its own reference for the whole process, so the module's globals stay put
// while the host loads and releases it.
HMODULE fixtureModule(const char* file) {
  const std::string path = folder() + "\\" + file;
  // The full path makes this the same loaded module as the one a host loads from that folder, so
  // settings made here reach the code the host runs.
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) throw std::runtime_error("cannot load " + path);
  return module;
}

template <typename Function>
Function exported(HMODULE module, const char* name) {
  // GetProcAddress checks the name alone. Function must match the export's real signature, since a
  // wrong type still compiles and goes wrong only when called.
  auto function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  if (function == nullptr) throw std::runtime_error(std::string("no export ") + name);
  return function;
}

template <typename Function>
Function probeExport(const char* name) {
  // Each Function type instantiates its own static, so the module is loaded once per signature;
  // repeated loads return the same handle and only raise its reference count. If loading throws,
  // the static stays unset and the next call tries again.
  static HMODULE module = fixtureModule("engine_probe.8bf");
  return exported<Function>(module, name);
}
template <typename Function>
Function readerExport(const char* name) {
  static HMODULE module = fixtureModule("engine_reader.8bf");
  return exported<Function>(module, name);
}

}  // namespace

std::string folder() { return testsupport::fixtureFolder("engine"); }

void setCallDuringContinue(void (*call)(void*), void* context) {
  probeExport<void (*)(void (*)(void*), void*)>("setCallDuringContinue")(call, context);
}

void setContinueFailure(int call, int code, const char* message) {
  probeExport<void (*)(int, int, const char*)>("setContinueFailure")(call, code, message);
}

// Copies the module's text, so a later reset or run does not change a string already returned.
std::string selectors() { return probeExport<const char* (*)()>("recordedSelectors")(); }

std::vector<long long> dataWords() {
  std::istringstream words(probeExport<const char* (*)()>("recordedDataWords")());
  std::vector<long long> values;
  // Extraction ends at the end of the text or at the first word that is not a number; an empty
  // recording gives an empty vector.
  for (long long value; words >> value;) values.push_back(value);
  return values;
}

void reset() { probeExport<void (*)()>("resetRecording")(); }
void setBlockKey(int key) { probeExport<void (*)(int)>("setBlockKey")(key); }
void setFaultSelector(int selector) { probeExport<void (*)(int)>("setFaultSelector")(selector); }

// Null when no record was taken for that selector. The bytes are the module's, so copy them before
// another run if both are needed.
const unsigned char* recordAt(int selector) {
  return readerExport<const unsigned char* (*)(int)>("recordAtSelector")(selector);
}
void* windowAt(int selector) { return readerExport<void* (*)(int)>("windowAtSelector")(selector); }
const unsigned char* bigDocumentAt(int selector) {
  return readerExport<const unsigned char* (*)(int)>("bigDocumentAtSelector")(selector);
}
bool markersKept(int selector) { return readerExport<int (*)(int)>("markersKept")(selector) != 0; }
void forgetRecords() { readerExport<void (*)()>("forgetRecords")(); }

std::vector<unsigned char> expectedOutput(int rows, int columns, int invertedRows, uint8_t key) {
  // Widening rows first keeps the whole product in size_t instead of int.
  std::vector<unsigned char> out(static_cast<size_t>(rows) * columns * 3, 0);
  // Capped at rows so the loop stays inside out; invertedRows must not be negative. With 6 rows, 4
  // columns and 2 inverted rows, 24 of the 72 bytes are filled.
  const size_t inverted = static_cast<size_t>(invertedRows < rows ? invertedRows : rows) * columns * 3;
  for (size_t i = 0; i < inverted; ++i) out[i] = testsupport::patternAt(i) ^ key;
  return out;
}

}  // namespace probe
