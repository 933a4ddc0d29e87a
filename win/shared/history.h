#pragma once
// History lines for the main window, from any part of the shell on the user-interface thread.
#include <functional>
#include <string>

namespace qlx {

constexpr int HISTORY_MAX_LINES = 100;
constexpr int HISTORY_LINE_MAX = 203;

// The text as one memo line: cut at its last line feed.
std::string history_line_text(std::string text);

void history_add(std::string text);
void history_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The main window installs where the lines go; returns the previous target.
std::function<void(std::string)> set_history_target(std::function<void(std::string)> target);

}  // namespace qlx
