#pragma once
// The log file (with console echo), message boxes and assertions.
#include <cstdio>
#include <string>

#include "common/core/program_side.h"

namespace qlx {

constexpr int MESSAGE_MAX = 351;  // longer message texts are cut
constexpr long LOG_ROTATE_SIZE = 50000;

// printf-style; the caller supplies line ends. Writes to the log file (when one is set) and
// to standard output.
void log_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Where the console echo goes: standard output unless changed. A program that speaks a
// protocol on standard output (a driver served over stdio) moves it to standard error;
// nullptr silences it.
void log_set_console(std::FILE* stream);
// The log file path; empty switches the file off (set by core_init).
void log_set_path(const std::string& path);
std::string log_path();

// A modal box of the given level (1 Info, 2 Warning, 3 Error, 4 FATAL; others are Info).
// Returns the answer; a FATAL box ends the process with exit code -1 once it is closed.
int message_box(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// A FATAL box that ends the process with `exit_code` (2 for a wrong command line).
void message_fatal(int exit_code, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// The same with other buttons, for questions (OK/Cancel, Retry/Cancel).
int message_ask(int level, Buttons buttons, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
// The caption of a box of that level: "<exe path, 100 chars> - Warning" or the word alone
// when the program has an active window.
std::string message_caption(int level);
// Set by the Qt programs while one of their windows is active.
void message_set_has_owner(bool has_owner);

[[noreturn]] void assertion_failed(const char* expr, const char* unit, int line);

}  // namespace qlx

#define QLX_ASSERT(e) ((e) ? (void)0 : ::qlx::assertion_failed(#e, __FILE__, __LINE__))
