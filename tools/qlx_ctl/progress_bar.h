#pragma once
// The progress bar of long transfers on a terminal: bytes, rate and time left. None when
// standard output is not a terminal (a timer, a pipe, a log file).
#include <chrono>
#include <string>

namespace qlx::ctl {

// One line of the bar, e.g. "[#####.....]  32768/65536 B  8.0 kB/s  0:04 left". total 0
// (unknown) leaves out the bar and the time left.
std::string progress_text(long done, long total, double seconds);

class ProgressBar {
 public:
  // Drawn on stderr only when enabled and both stdout and stderr are terminals.
  ProgressBar(bool enabled, long total);
  ~ProgressBar();
  void set_total(long total) { total_ = total; }
  // Redraws at most ten times a second.
  void update(long done);
  // Clears the line.
  void finish();

 private:
  bool shown_;
  bool drawn_ = false;
  long total_;
  std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace qlx::ctl
