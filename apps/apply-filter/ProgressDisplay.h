// How apply-filter shows a filter's progress on stderr: a bar redrawn in place when stderr is a
// terminal, a plain line at each quarter when it is not (a log, a pipe), nothing with --quiet.
#ifndef APPLY_FILTER_PROGRESSDISPLAY_H
#define APPLY_FILTER_PROGRESSDISPLAY_H

#include <cstdio>
#include <string>

enum class ProgressStyle { bar, lines, none };

// bar when stderr is a console or terminal, lines otherwise; none when quiet.
ProgressStyle progressStyleFor(bool quiet);

class ProgressDisplay {
 public:
  explicit ProgressDisplay(ProgressStyle style, std::FILE* stream = stderr);

  // One report from the library: done of total (total >= 1) for the named filter. The first
  // report after finish() starts a new bar, or a new run's lines.
  void report(const char* filterName, int done, int total);
  // The run has returned: a completed run shows 100 %; the bar's line is ended either way, so
  // that what is printed next starts on a line of its own.
  void finish(bool completed);

 private:
  void draw(int percent);
  void line(int percent);

  ProgressStyle style_;
  std::FILE* stream_;
  std::string filter_;
  bool active_ = false;  // a bar or a run's lines are under way
  int shown_ = -1;       // the percentage on screen (bar) or last printed (lines)
  size_t drawnLength_ = 0;
};

#endif
