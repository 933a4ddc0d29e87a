/*
 * Delivers history lines to a replaceable receiver. history_printf formats into history_add, which
 * gives the installed target the text unchanged, or without a target sends it through
 * history_line_text to program_side().
 */
#include "win/shared/history.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

#include "common/core/program_side.h"

namespace qlx {
namespace {
std::function<void(std::string)>& target() {
  static std::function<void(std::string)> t;
  return t;
}
}  // namespace

std::string history_line_text(std::string text) {
  // Everything from the last feed on is dropped: "a\nb\n" ends as "a b", but "a\nb" as "a".
  size_t lf = text.rfind('\n');
  if (lf != std::string::npos) text.erase(lf);
  // One entry is one memo line: what remains of other line breaks must not split it.
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

void history_add(std::string text) {
  if (target())
    target()(std::move(text));
  else
    program_side().history_line(history_line_text(std::move(text)));
}

void history_printf(const char* fmt, ...) {
  // Room for 203 characters and the terminator; longer text is cut.
  char buf[HISTORY_LINE_MAX + 1];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  history_add(buf);
}

std::function<void(std::string)> set_history_target(std::function<void(std::string)> t) {
  return std::exchange(target(), std::move(t));
}

}  // namespace qlx
