// Application code in plain C++11 with every warning an error: the public header must compile
// there, without newer language features or compiler extensions.
#include "filterhost/FilterHost.h"

#include "cxx11_application.h"

const char* nameOfNewHost() {
  FilterHost* host = getFilterHost();
  if (host == NULL) return NULL;
  const char* name = host->getFilterName();
  const char* result = (name != NULL && name[0] == '\0') ? "" : name;
  delete host;
  return result;
}
