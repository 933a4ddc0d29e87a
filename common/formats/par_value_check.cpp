#include "common/formats/par_value_check.h"

#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace qlx {
namespace {

std::string trimmed(const std::string& v) {
  size_t a = 0, b = v.size();
  while (a < b && (v[a] == ' ' || v[a] == '\t')) ++a;
  while (b > a && (v[b - 1] == ' ' || v[b - 1] == '\t')) --b;
  return v.substr(a, b - a);
}

bool whole_integer(const std::string& t, bool allow_sign, long long& out) {
  const char* p = t.data();
  const char* end = p + t.size();
  if (p < end && *p == '+') ++p;
  if (!allow_sign && p < end && *p == '-') return false;
  if (p == end) return false;
  auto [q, ec] = std::from_chars(p, end, out);
  return ec == std::errc() && q == end;
}

}  // namespace

bool par_value_check(const ParField& f, const std::string& value, std::string& why) {
  if (f.conv == PT_TEXT) return true;
  std::string t = trimmed(value);
  char buf[96];
  if (f.conv == PT_FLOAT) {
    const char* p = t.data();
    const char* end = p + t.size();
    if (p < end && *p == '+') ++p;
    double d = 0;
    auto [q, ec] = std::from_chars(p, end, d);
    // "nan" and "inf" stay allowed here: the writer gives them for erased or unset floats,
    // and a text written by this program must read back.
    if (p == end || ec != std::errc() || q != end) {
      why = "'" + value + "' is not a number";
      return false;
    }
    if (std::isfinite(d) && std::fabs(d) > FLT_MAX) {
      why = "'" + value + "' is too large for the field";
      return false;
    }
    return true;
  }
  // Integers: the field's width in the image; a signed conversion also takes the negative
  // form of the same bits.
  int bits = 8 * (f.part == PP_X ? 1 : f.width);
  bool is_signed = f.conv == PT_SIGNED;
  long long hi = (1LL << bits) - 1, lo = is_signed ? -(1LL << (bits - 1)) : 0;
  if (f.type == PF_I32) hi = (1LL << (bits - 1)) - 1;
  long long v = 0;
  if (!whole_integer(t, is_signed, v)) {
    why = "'" + value + "' is not a" + (is_signed ? "" : " whole positive") + " number";
    return false;
  }
  if (v < lo || v > hi) {
    std::snprintf(buf, sizeof buf, " is outside %lld..%lld", lo, hi);
    why = "'" + value + "'" + buf;
    return false;
  }
  return true;
}

}  // namespace qlx
