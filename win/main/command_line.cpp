/*
 * Reads one optional file and a flags number from the arguments; a second file or an unknown dash
 * option clears ok and ends the parse.
 */
#include "win/main/command_line.h"

#include <climits>

namespace qlx {
namespace {

// Optional sign and decimal digits; no digits give 0. Saturates instead of overflowing.
int32_t decimal_prefix(const std::string& s, size_t pos) {
  bool neg = false;
  if (pos < s.size() && (s[pos] == '-' || s[pos] == '+')) neg = s[pos++] == '-';
  int64_t v = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
    v = v * 10 + (s[pos++] - '0');
    // Capping at 2147483648 after each digit keeps v from overflowing and still lets "-2147483648"
    // through.
    if (v > int64_t(INT32_MAX) + 1) v = int64_t(INT32_MAX) + 1;
  }
  if (neg) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  return int32_t(v);
}

}  // namespace

ShellArgs parse_shell_args(const std::vector<std::string>& args) {
  ShellArgs r;
  for (const std::string& a : args) {
    if (!a.empty() && a[0] == '-') {
      if (a.size() >= 2 && a[1] == 'f') {
        // "-f3" gives 3, a bare "-f" gives 0, and a later -f replaces an earlier one.
        r.flags = decimal_prefix(a, 2);
        continue;
      }
      r.ok = false;
      break;
    }
    if (r.has_file) {
      r.ok = false;
      break;
    }
    r.has_file = true;
    r.file = a;
  }
  return r;
}

}  // namespace qlx
