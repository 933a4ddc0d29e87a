#pragma once
// The progress bar of long transfers on a terminal: bytes, rate and time left. None when
// standard error is not a terminal (a timer, a log file); results on standard output may go
// to a pipe meanwhile.
#include <chrono>
#include <string>

namespace qlx::ctl {

// One line of the bar, e.g. "[#####.....]  32768/65536 B  8.0 kB/s  0:04 left". total 0
// (unknown) leaves out the bar and the time left.
std::string progress_text(long done, long total, double seconds);
// What redraws the line in place of one of `prev_len` characters: "\r" and the text, then
// the end of the line cleared; a terminal without escape sequences (TERM=dumb) gets spaces.
std::string progress_redraw(const std::string& text, size_t prev_len, bool dumb);
// Whether a bar is drawn: asked for, standard error a terminal.
bool progress_wanted(bool enabled, bool stderr_terminal);
// TERM tells of a terminal without escape sequences ("dumb", or none).
bool terminal_is_dumb(const char* term);

class ProgressBar {
 public:
  // Drawn on stderr only when enabled and stderr is a terminal.
  ProgressBar(bool enabled, long total);
  ~ProgressBar();
  void set_total(long total) { total_ = total; }
  // Redraws at most ten times a second.
  void update(long done);
  // Clears the line.
  void finish();

 private:
  bool shown_;
  bool dumb_;
  bool drawn_ = false;
  size_t drawn_len_ = 0;
  long total_;
  std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace qlx::ctl
