// Test helpers around the engine's fixture modules: their folder, the probe's and the reader's
// exports, and the probe's expected output; hosts and images are the shared ones.
#ifndef FILTERHOST_TESTS_ENGINE_PROBESUPPORT_H
#define FILTERHOST_TESTS_ENGINE_PROBESUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "filterhost/filterhost_c.h"
#include "host/FilterHostInternal.h"
#include "support/TestHost.h"
#include "support/TestImage.h"

namespace probe {

// The folder that holds engine_probe.8bf and engine_reader.8bf.
std::string folder();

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

// The probe's output: the first invertedRows rows XOR key, the rest zero.
std::vector<unsigned char> expectedOutput(int rows, int columns, int invertedRows, uint8_t key);

}  // namespace probe

#endif
