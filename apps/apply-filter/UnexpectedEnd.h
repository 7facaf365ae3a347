// An end of the tool's process that none of its own code chose: the C runtime's abort (a
// filter's, or std::terminate) would otherwise exit with 3, the code of a cancel. It is reported
// in one line and exits with exitCode instead.
#ifndef APPLY_FILTER_UNEXPECTEDEND_H
#define APPLY_FILTER_UNEXPECTEDEND_H

namespace unexpectedend {

void install(int exitCode);

}  // namespace unexpectedend

#endif
