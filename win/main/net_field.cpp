/*
 * Turns typed text into a number from 0 to 255 and tells the caller when the field must be
 * rewritten.
 */
#include "win/main/net_field.h"

#include <cstdio>

namespace qlx {
namespace {
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

NetFieldValue net_field_parse(const std::string& text) {
  NetFieldValue r;
  std::string head = text.substr(0, 3);
  size_t digits = 0;
  int v = 0;
  while (digits < head.size() && hex_digit(head[digits]) >= 0) {
    v = v * 16 + hex_digit(head[digits++]);
  }
  // Compared with the whole text: "1G" gives 1 and "0012" gives 1, both rewritten; "1FF" is 511
  // and becomes "FF".
  bool all_hex = digits == text.size();
  r.net = v > 255 ? 255 : v;
  if (!all_hex || v > 255) {
    r.rewrite = true;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%X", r.net);
    r.text = buf;
  }
  return r;
}

}  // namespace qlx
