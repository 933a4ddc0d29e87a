/*
 * Parses typed numbers with std::from_chars, which ignores the locale; both readers strip the text
 * first, demand that all the rest is consumed, and leave `out` untouched on failure.
 */
#include "common/formats/number_text.h"

#include <charconv>
#include <cmath>

namespace qlx {

namespace {

// The result points into the caller's text; a line break is not trimmed and makes the number fail.
std::string_view trimmed(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

// from_chars takes no "+"; one is allowed, but not before a "-".
std::string_view without_plus(std::string_view t) {
  if (t.size() > 1 && t.front() == '+' && t[1] != '-') t.remove_prefix(1);
  return t;
}

}  // namespace

bool number_from_text(std::string_view text, double& out) {
  std::string_view t = without_plus(trimmed(text));
  if (t.empty()) return false;
  double v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  // "12,5" stops at the comma and fails the end test; "inf" and "nan" parse, so isfinite must
  // refuse them.
  if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

bool integer_from_text(std::string_view text, int base, int64_t& out) {
  std::string_view t = without_plus(trimmed(text));
  // from_chars would accept "-1F" in base 16.
  if (t.empty() || (base != 10 && t.front() == '-')) return false;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, base);
  if (ec != std::errc() || end != t.data() + t.size()) return false;
  out = v;
  return true;
}

std::string not_a_number_text(std::string_view name, std::string_view text) {
  return std::string(name) + ": '" + std::string(text) + "' is not a number!";
}

}  // namespace qlx
