#include "common/formats/field_convert.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qlx {
namespace {

int digit_of(char c, int base) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  if (c >= 'a' && c <= 'z') d = c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') d = c - 'A' + 10;
  return d < base ? d : -1;
}

// The first digit of the number, past blanks, a sign (*negative) and a hex "0x".
const char* number_start(const char* p, int base, bool* negative) {
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  *negative = false;
  if (*p == '+' || *p == '-') *negative = *p++ == '-';
  if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digit_of(p[2], 16) >= 0) {
    p += 2;
  }
  return p;
}

}  // namespace

bool int_text_has_number(const std::string& text, int base) {
  bool negative;
  return digit_of(*number_start(text.c_str(), base, &negative), base) >= 0;
}

int64_t int_read(std::string& text, int64_t min, int base, int64_t max, int& errors) {
  // The parse of an unsigned conversion (blanks, a sign, "0x" for hex), but in 64 bits and
  // saturated, so a long row of digits is "too big" and never wraps into a small value.
  constexpr int64_t huge = int64_t(1) << 40;
  bool negative = false;
  const char* p = number_start(text.c_str(), base, &negative);
  bool bad = false;
  int64_t v = 0;
  if (digit_of(*p, base) >= 0) {
    while (digit_of(*p, base) >= 0) {
      v = std::min(huge, v * base + digit_of(*p++, base));
    }
    if (negative) v = -v;
    bad = *p != 0;
  }
  if (v > max) {
    v = max;
    bad = true;
  } else if (v < min) {
    v = min;
    bad = true;
  }
  if (bad) {
    ++errors;
    char buf[24];
    std::snprintf(buf, sizeof buf, base == 16 ? "%llX" : "%lld", static_cast<long long>(v));
    text = buf;
  }
  return v;
}

std::string float_show(double v) {
  if (v == 0) return "0";
  char buf[64];
  double m = std::fabs(v);
  std::snprintf(buf, sizeof buf, m > 110000 || m < 0.01 ? "%e" : "%f", v);
  return buf;
}

double float_read(std::string& text, double old, int& errors) {
  if (text == float_show(old)) return old;
  const char* start = text.c_str();
  char* end = nullptr;
  double v = std::strtod(start, &end);
  if (*end != 0) {
    ++errors;
    text = float_show(v);
  }
  return v;
}

}  // namespace qlx
