// Placeholder: saving and restoring a host's filter as a blob.
#include "host/FilterHostInternal.h"

int FilterHostInternal::setState(const unsigned char*) {
  instanceId = -1;
  hasSelection = false;
  filterName[0] = '\0';
  return setStateNameNotFound;
}
void FilterHostInternal::getState(unsigned char** blob, int* size) {
  *blob = nullptr;
  *size = 0;
}
void FilterHostInternal::captureState(unsigned char** parameterBytes, int* parameterLength,
                                      unsigned char** modulePath, int* pathLength, int) {
  *parameterBytes = nullptr;
  *parameterLength = 0;
  *modulePath = nullptr;
  *pathLength = 0;
}
void FilterHostInternal::restoreInstance(const unsigned char*, const int*, const char*, int, int* result) {
  *result = setStateNameNotFound;
}
