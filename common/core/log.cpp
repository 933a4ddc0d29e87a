/*
 * Formats printf-style text for two outlets: log lines go to a file and a console stream under one
 * lock, message boxes go to program_side(), which shows them. The log file is opened and closed
 * for each call, so a new path takes effect at the next one. The box functions all pass through
 * show, which ends the process after a FATAL box; they write nothing to the log themselves.
 */
#include "common/core/log.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "common/core/clock.h"
#include "common/core/home_dir.h"

namespace qlx {
namespace {
std::mutex g_log_lock;
std::string g_log_path;
// Tells a stream that was not set from one set to nullptr, which silences the echo.
bool g_console_set = false;  // until then the echo goes to stdout
std::FILE* g_console = nullptr;
std::atomic<bool> g_has_owner{false};

std::string vformat(const char* fmt, va_list ap) {
  // Room for 351 characters and the ending zero; vsnprintf cuts the rest.
  char buf[MESSAGE_MAX + 1];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  return buf;
}

const char* level_word(int level) {
  switch (level) {
    case 2:
      return "Warning";
    case 3:
      return "Error";
    case 4:
      return "FATAL";
    default:
      return "Info";
  }
}

int show(int level, Buttons buttons, const std::string& text, int fatal_code = -1) {
  // A level outside 2 to 4 becomes Info before the cast, matching the default of level_word.
  MsgLevel lv = (level >= 2 && level <= 4) ? MsgLevel(level) : MsgLevel::Info;
  int r = program_side().show_box(lv, message_caption(level), text, buttons);
  if (level == 4) {
    sleep_ms(1000);
    program_side().exit_process(fatal_code);
  }
  return r;
}
}  // namespace

void log_set_console(std::FILE* stream) {
  std::lock_guard<std::mutex> g(g_log_lock);
  g_console_set = true;
  g_console = stream;
}

void log_set_path(const std::string& path) {
  std::lock_guard<std::mutex> g(g_log_lock);
  g_log_path = path;
}

std::string log_path() {
  std::lock_guard<std::mutex> g(g_log_lock);
  return g_log_path;
}

void log_printf(const char* fmt, ...) {
  std::lock_guard<std::mutex> g(g_log_lock);
  std::FILE* console = g_console_set ? g_console : stdout;
  va_list ap;
  if (!g_log_path.empty()) {
    FILE* f = std::fopen(g_log_path.c_str(), "a");
    if (!f) {
      if (console) std::fprintf(console, "Error, Can't open '%s'\n", g_log_path.c_str());
    } else {
      // vfprintf uses up the argument list, so the file and the console each start their own.
      va_start(ap, fmt);
      std::vfprintf(f, fmt, ap);
      va_end(ap);
      long size = std::ftell(f);
      std::fclose(f);
      // The size after this append. Above 50000 bytes the log is renamed with a "_" at its end,
      // replacing the earlier backup, and the next call starts a fresh file. When the rename fails
      // the log is deleted instead, which keeps it from growing on.
      if (size > LOG_ROTATE_SIZE) {
        std::string backup = g_log_path + "_";
        std::remove(backup.c_str());
        if (std::rename(g_log_path.c_str(), backup.c_str()) != 0) std::remove(g_log_path.c_str());
      }
    }
  }
  if (console) {
    va_start(ap, fmt);
    std::vfprintf(console, fmt, ap);
    va_end(ap);
    std::fflush(console);
  }
}

void message_set_has_owner(bool has_owner) {
  g_has_owner = has_owner;
}

std::string message_caption(int level) {
  if (g_has_owner) return level_word(level);
  std::string exe = executable_path().substr(0, 100);
  return exe + " - " + level_word(level);
}

int message_box(int level, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = vformat(fmt, ap);
  va_end(ap);
  return show(level, Buttons::Ok, text);
}

void message_fatal(int exit_code, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = vformat(fmt, ap);
  va_end(ap);
  show(4, Buttons::Ok, text, exit_code);
}

int message_ask(int level, Buttons buttons, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = vformat(fmt, ap);
  va_end(ap);
  return show(level, buttons, text);
}

void assertion_failed(const char* expr, const char* unit, int line) {
  // The unit's own name, not the build machine's path to it.
  const char* base = std::strrchr(unit, '/');
  // Level 4 makes show end the process with its default code -1.
  message_box(4, "ASSERTION FAILED: '%s' Line: %d, File: '%s'!", expr, line,
              base ? base + 1 : unit);
  program_side().exit_process(-1);  // only reached when the side's FATAL box returns
  // Keeps the [[noreturn]] promise should exit_process return.
  std::abort();
}

}  // namespace qlx
