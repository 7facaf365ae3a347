// What the suite-table fixture and its test share: the log in which each filter leaves what the
// suites it acquired through the basic suite answered, each answer under a label.
#ifndef FILTERHOST_TESTS_SUITES_TABLE_SUITEUSE_H
#define FILTERHOST_TESTS_SUITES_TABLE_SUITEUSE_H

#include <cstdint>

constexpr int suiteUseAnswerCount = 48;

struct SuiteUseAnswer {
  char label[56];
  int64_t value;
};

struct SuiteUseLog {
  int32_t finished;  // raised by a filter that made all its calls and came back from them
  int32_t count;
  SuiteUseAnswer answers[suiteUseAnswerCount];
};

#endif
