// A function of the C++11 application unit, called from the interface tests.
#ifndef FILTERHOST_TESTS_API_CXX11_APPLICATION_H
#define FILTERHOST_TESTS_API_CXX11_APPLICATION_H

// The name a fresh host object reports: "" when the header works as the library expects.
const char* nameOfNewHost();

#endif
