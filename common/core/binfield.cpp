/*
 * Floats are normalised when read but written bit for bit, while texts are cut, trimmed and
 * cleaned when written but read as they stand up to an end byte.
 */
#include "common/core/binfield.h"

namespace qlx {

float get_f32_be(const uint8_t* p) {
  uint32_t b = get_u32_be(p);
  // Tested before the exponent, which is 0 in this pattern and would turn "no value" into 0.0f.
  if (b == 0x80000000u) return f32_from_bits(F32_MARK_NO_VALUE);
  uint32_t e = (b >> 23) & 0xFF;
  if (e >= 254) return f32_from_bits(F32_MARK_NAN);
  if (e == 0) return 0.0f;
  return f32_from_bits(b);
}

void put_f32_be(uint8_t* p, float v) {
  put_u32_be(p, f32_bits(v));
}

void image_get_string(const uint8_t* field, char* dst, size_t n) {
  size_t i = 0;
  for (; i < n && field[i] != 0x00 && field[i] != 0xFF; ++i) dst[i] = char(field[i]);
  dst[i] = 0;
}

void image_put_string(uint8_t* field, const char* text, size_t n) {
  if (n == 0) return;
  size_t len = std::strlen(text);
  // A text of exactly n bytes fills the field without a terminator; a longer one is cut before
  // trimming, so its leading blanks use up room.
  if (len > n) len = n - 1;
  const char* s = text;
  const char* e = text + len;
  while (s < e && (*s == ' ' || *s == '\t')) ++s;
  while (e > s && (e[-1] == ' ' || e[-1] == '\t')) --e;
  len = size_t(e - s);
  std::memset(field, 0xFF, n);
  for (size_t i = 0; i < len; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Bytes above 0x7F are the device code page's letters (converted from UTF-8 by the
    // callers); 0xFF would end the text.
    bool bad = c < 0x20 || c == 0xFF || c == '"' || c == ',' || c == ';' || c == '<' || c == '>';
    field[i] = bad ? '_' : c;
  }
  if (len < n) field[len] = 0;
}

}  // namespace qlx
