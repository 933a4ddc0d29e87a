/*
 * Converts between single device bytes and UTF-8 with Unicode code points as the middle step. One
 * table serves both directions: indexed by byte on the way out, searched by code point on the way
 * in. The strict UTF-8 decoder also decides whether text of unknown origin is UTF-8 or already
 * device text, so its rejections steer the conversions as well as guard them.
 */
#include "common/core/code_page.h"

namespace qlx {

namespace {

// 0x80..0x9F; the five bytes the code page leaves open keep their C1 control characters, as
// the system's own conversion does.
constexpr uint16_t HIGH_CONTROLS[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

uint32_t code_point(unsigned char b) {
  // Outside 0x80..0x9F the byte value is itself the code point.
  return b >= 0x80 && b < 0xA0 ? HIGH_CONTROLS[b - 0x80] : b;
}

void put_utf8(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

// The code point at s[i] and its length; length 0 for bytes that are not UTF-8.
uint32_t next_utf8(std::string_view s, size_t i, size_t* len) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  *len = 0;
  if (c < 0x80) {
    *len = 1;
    return c;
  }
  size_t n;
  uint32_t cp, min;
  if ((c & 0xE0) == 0xC0) {
    n = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // Checked before the loop, which would otherwise read past the end of a sequence that is cut
  // short.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 over 0x82 to 0x20AC.
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // The minimum rejects overlong forms, such as C0 80, which decodes to 0 although two bytes start
  // at 0x80. Surrogates and values above 0x10FFFF are refused too.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0;
  *len = n;
  return cp;
}

}  // namespace

bool is_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    next_utf8(s, i, &len);
    if (!len) return false;
    i += len;
  }
  return true;
}

void device_to_utf8_append(std::string_view s, std::string& out) {
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x80)
      out.push_back(ch);
    else
      put_utf8(code_point(c), out);
  }
}

std::string device_to_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  device_to_utf8_append(s, out);
  return out;
}

std::string unit_to_utf8(std::string_view device_unit) {
  // Only these two exact units are changed; C2 B0 is the degree sign in UTF-8, and the last letter
  // is kept.
  if (device_unit == "oC" || device_unit == "oF")
    return std::string("\xC2\xB0") + device_unit.back();
  return device_to_utf8(device_unit);
}

std::string text_to_utf8(std::string_view s) {
  // A lone E9 is not UTF-8 and becomes C3 A9, whereas the bytes C3 A9 are kept as they are.
  return is_utf8(s) ? std::string(s) : device_to_utf8(s);
}

bool utf8_to_device(std::string_view s, std::string* out, std::string* bad) {
  // Built apart from *out, which therefore stays unchanged when a character is refused.
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t len;
    uint32_t cp = next_utf8(s, i, &len);
    // The length decides, not the code point, because a zero byte is valid and also decodes to 0.
    if (!len) {
      if (bad) *bad = std::string(s.substr(i, 1));
      return false;
    }
    int byte = -1;
    // Code points 0x80..0x9F are left to the table: U+0081 is found there and fits, U+0080 is not
    // and fails.
    if (cp < 0x80 || (cp >= 0xA0 && cp < 0xFF)) {
      byte = int(cp);
    } else {
      for (int k = 0; k < 32; ++k)
        if (HIGH_CONTROLS[k] == cp) byte = 0x80 + k;
    }
    if (byte < 0) {
      if (bad) *bad = std::string(s.substr(i, len));
      return false;
    }
    r.push_back(char(byte));
    i += len;
  }
  *out = std::move(r);
  return true;
}

bool input_to_device(std::string_view s, std::string* out, std::string* bad) {
  if (!is_utf8(s)) {
    // Already 8-bit: a file written by an older program, or one written in the code page.
    *out = std::string(s);
    return true;
  }
  return utf8_to_device(s, out, bad);
}

}  // namespace qlx
