#include "driver/link/command_language.h"

#include <climits>

#include "driver/link/local_driver.h"

namespace qlx {
namespace {

bool separator(uint8_t c) {
  return c <= 32 || c >= 128;
}

int digit_value(uint8_t c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (c >= 'a' && c <= 'z')
    v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'Z')
    v = c - 'A' + 10;
  return v < base ? v : -1;
}

// The blanks strtol skips before a number.
bool c_space(uint8_t c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Like strtol on a 32-bit long: leading blanks, optional sign, "0x" allowed in hex,
// saturating. Returns the position after the number, or `pos` when there is none.
int read_long(const uint8_t* t, int len, int pos, int base, long long& value) {
  int p = pos;
  // Only matters after a "$": before it the separators are already skipped.
  while (p < len && c_space(t[p])) ++p;
  bool neg = false;
  if (p < len && (t[p] == '+' || t[p] == '-')) neg = t[p++] == '-';
  if (base == 16 && p + 1 < len && t[p] == '0' && (t[p + 1] == 'x' || t[p + 1] == 'X') &&
      p + 2 < len && digit_value(t[p + 2], 16) >= 0)
    p += 2;
  int start = p;
  long long v = 0;
  while (p < len && digit_value(t[p], base) >= 0) {
    v = v * base + digit_value(t[p], base);
    if (v > 0x80000000LL) v = 0x80000000LL;
    ++p;
  }
  if (p == start) {
    value = 0;
    return pos;
  }
  if (neg) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  value = v;
  return p;
}

}  // namespace

void parse_arguments(const uint8_t* text, int len, int args[3]) {
  int pos = 0;
  for (int i = 0; i < 3; ++i) {
    args[i] = -1;
    while (pos < len && separator(text[pos])) ++pos;
    if (pos >= len) continue;
    int base = 10;
    if (text[pos] == '$') {
      base = 16;
      ++pos;
    }
    long long v = 0;
    pos = read_long(text, len, pos, base, v);
    args[i] = int(v);
  }
}

int frame_command(uint8_t type) {
  switch (type) {
    case 'A':
      return 27;
    case 'D':
      return 23;
    case 'P':
      return 15;
    case 'W':
      return 18;
    default:
      return 0;
  }
}

const char* result_name(int code) {
  switch (code) {
    case -2:
      return "Not Finished";
    case -3:
      return "Unknown Cmd";
    case -5:
      return "Failed";
    case -6:
      return "File not found";
    case -7:
      return "Timeout/No Reply";
    case -8:
      return "File open";
    case -9:
      return "File I/O";
    case -10:
      return "Canceled";
    case -99:
      return "Protocol";
    default:
      return "Unknown Error";
  }
}

}  // namespace qlx
