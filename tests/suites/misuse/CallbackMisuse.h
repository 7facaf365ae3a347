// What the callback-misuse fixture and its test share: the log in which each filter leaves the
// answers its misused callbacks gave.
#ifndef FILTERHOST_TESTS_SUITES_MISUSE_CALLBACKMISUSE_H
#define FILTERHOST_TESTS_SUITES_MISUSE_CALLBACKMISUSE_H

#include <cstdint>

constexpr int misuseAnswerCount = 8;

struct MisuseLog {
  int32_t finished;  // raised by a filter that made all its calls and came back from them
  int32_t answers[misuseAnswerCount];
};

#endif
