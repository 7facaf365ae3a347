// The about tests' catalog over the about fixtures and the fixture module's log.
#ifndef FILTERHOST_TESTS_ABOUT_ABOUTSUPPORT_H
#define FILTERHOST_TESTS_ABOUT_ABOUTSUPPORT_H

#include <string>

#include "AboutFixtureLog.h"
#include "filterhost/filterhost_c.h"

namespace about {

std::string fixtureFolder();
// The fixture module's log, held loaded by the test for the length of the process.
AboutFixtureLog& fixtureLog();
void clearFixtureLog();
// Catalog index of the filter of this name; -1 when none.
int indexOf(filterhost_host* host, const char* name);

}  // namespace about

#endif
