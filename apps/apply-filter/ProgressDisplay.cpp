// Drawing the progress bar: carriage return and the whole line again, padded over what was
// there, so that it works on every console and terminal without control sequences.
#include "ProgressDisplay.h"

#include <windows.h>

#include <io.h>

namespace {

constexpr int barWidth = 30;
constexpr size_t longestName = 40;  // with the bar and the figure, a line stays within 80 columns

int percentOf(int done, int total) {
  if (total < 1) return 0;
  if (done <= 0) return 0;
  if (done >= total) return 100;
  return static_cast<int>(static_cast<long long>(done) * 100 / total);
}

std::string shortened(const std::string& name) {
  return name.size() <= longestName ? name : name.substr(0, longestName - 3) + "...";
}

}  // namespace

ProgressStyle progressStyleFor(bool quiet) {
  if (quiet) return ProgressStyle::none;
  // A console (also Wine's, in a terminal) takes a bar; a file or a pipe gets lines.
  DWORD mode = 0;
  const bool console = GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
  return console || _isatty(_fileno(stderr)) ? ProgressStyle::bar : ProgressStyle::lines;
}

ProgressDisplay::ProgressDisplay(ProgressStyle style, std::FILE* stream) : style_(style), stream_(stream) {}

void ProgressDisplay::draw(int percent) {
  const int filled = percent * barWidth / 100;
  std::string text = shortened(filter_) + " [" + std::string(static_cast<size_t>(filled), '#') +
                     std::string(static_cast<size_t>(barWidth - filled), '.') + "] ";
  const std::string figure = std::to_string(percent) + "%";
  text += std::string(figure.size() < 4 ? 4 - figure.size() : 0, ' ') + figure;
  const size_t length = text.size();
  if (length < drawnLength_) text += std::string(drawnLength_ - length, ' ');
  drawnLength_ = length;
  std::fprintf(stream_, "\r%s", text.c_str());
  std::fflush(stream_);
}

void ProgressDisplay::line(int percent) {
  std::fprintf(stream_, "%s: %d%%\n", filter_.c_str(), percent);
  std::fflush(stream_);
}

void ProgressDisplay::report(const char* filterName, int done, int total) {
  if (style_ == ProgressStyle::none) return;
  const std::string name = filterName != nullptr ? filterName : "";
  // finish() ends a run; a report of another filter without it starts a new one as well.
  if (!active_ || name != filter_) {
    if (active_) finish(false);
    filter_ = name;
    active_ = true;
    shown_ = -1;
    drawnLength_ = 0;
  }
  const int percent = percentOf(done, total);
  if (style_ == ProgressStyle::bar) {
    if (percent != shown_) draw(percent);
    shown_ = percent;
    return;
  }
  const int quarter = percent / 25 * 25;
  if (quarter > shown_) {
    line(quarter);
    shown_ = quarter;
  }
}

void ProgressDisplay::finish(bool completed) {
  if (style_ == ProgressStyle::none || !active_) return;
  if (style_ == ProgressStyle::bar) {
    if (completed && shown_ != 100) draw(100);
    std::fputc('\n', stream_);
    std::fflush(stream_);
  } else if (completed && shown_ != 100) {
    line(100);
  }
  active_ = false;
  shown_ = -1;
}
