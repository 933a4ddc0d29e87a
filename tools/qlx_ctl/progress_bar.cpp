/*
 * Draws a one-line transfer display on standard error and redraws it in place. update() builds the
 * line with progress_text() and wraps it with progress_redraw(), which needs the length of the
 * line before to erase its tail. finish() wipes the line and resets that state, so a later
 * update() draws afresh.
 */
#include "tools/qlx_ctl/progress_bar.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qlx::ctl {
namespace {

constexpr int BAR_WIDTH = 24;

std::string rate_text(double bytes_per_s) {
  char buf[32];
  if (bytes_per_s >= 1e6)
    std::snprintf(buf, sizeof buf, "%.1f MB/s", bytes_per_s / 1e6);
  else if (bytes_per_s >= 1e3)
    std::snprintf(buf, sizeof buf, "%.1f kB/s", bytes_per_s / 1e3);
  else
    std::snprintf(buf, sizeof buf, "%.0f B/s", bytes_per_s);
  return buf;
}

}  // namespace

// For 32768 of 65536 bytes after 4 s: 12 of 24 cells filled, 8.2 kB/s, 0:04 left.
std::string progress_text(long done, long total, double seconds) {
  std::string out;
  char buf[64];
  if (total > 0) {
    // More bytes than announced fill the bar and no further; otherwise the count of dots below
    // would go negative.
    long shown = done > total ? total : done;
    int fill = int(shown * BAR_WIDTH / total);
    out = "[" + std::string(size_t(fill), '#') + std::string(size_t(BAR_WIDTH - fill), '.') + "]  ";
    std::snprintf(buf, sizeof buf, "%ld/%ld B", done, total);
  } else {
    std::snprintf(buf, sizeof buf, "%ld B", done);
  }
  out += buf;
  // No rate in the first 0.05 s, which also keeps the division away from zero.
  double rate = seconds > 0.05 ? done / seconds : 0;
  if (rate > 0) out += "  " + rate_text(rate);
  if (total > 0 && rate > 0 && done < total) {
    long left = long((total - done) / rate + 0.5);
    std::snprintf(buf, sizeof buf, "  %ld:%02ld left", left / 60, left % 60);
    out += buf;
  }
  return out;
}

std::string progress_redraw(const std::string& text, size_t prev_len, bool dumb) {
  std::string out = "\r" + text;
  if (!dumb) return out + "\033[K";
  if (prev_len > text.size()) {
    // Going from 40 characters to 37 writes 3 spaces over the remains, then 3 backspaces to return
    // to the end of the text.
    size_t pad = prev_len - text.size();
    out += std::string(pad, ' ') + std::string(pad, '\b');
  }
  return out;
}

bool progress_wanted(bool enabled, bool stderr_terminal) {
  return enabled && stderr_terminal;
}

bool terminal_is_dumb(const char* term) {
  return !term || !*term || std::strcmp(term, "dumb") == 0;
}

ProgressBar::ProgressBar(bool enabled, long total)
    : shown_(progress_wanted(enabled, isatty(STDERR_FILENO))),
      dumb_(terminal_is_dumb(std::getenv("TERM"))),
      total_(total),
      start_(std::chrono::steady_clock::now()),
      last_(start_) {}

ProgressBar::~ProgressBar() {
  finish();
}

void ProgressBar::update(long done) {
  if (!shown_) return;
  auto now = std::chrono::steady_clock::now();
  // The first call draws at once; later ones within 100 ms are dropped, not deferred.
  if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  drawn_ = true;
  double s = std::chrono::duration<double>(now - start_).count();
  std::string text = progress_text(done, total_, s);
  std::fputs(progress_redraw(text, drawn_len_, dumb_).c_str(), stderr);
  drawn_len_ = text.size();
  std::fflush(stderr);
}

void ProgressBar::finish() {
  // Makes a second call harmless, as when the destructor follows an explicit finish().
  if (!drawn_) return;
  drawn_ = false;
  std::fputs((progress_redraw("", drawn_len_, dumb_) + "\r").c_str(), stderr);
  drawn_len_ = 0;
  std::fflush(stderr);
}

}  // namespace qlx::ctl
