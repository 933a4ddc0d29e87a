#pragma once
// Big-endian field access, the loggers' float with error markers, and the fixed-width text
// fields of the parameter image.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qlx {

constexpr uint32_t F32_MARK_NO_VALUE = 0xFD00FFFE;  // no value could be read
constexpr uint32_t F32_MARK_NAN = 0xFD00FFFF;       // not a number

inline uint16_t get_u16_be(const uint8_t* p) {
  return uint16_t((p[0] << 8) | p[1]);
}
inline uint32_t get_u32_be(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline uint32_t get_u32_le(const uint8_t* p) {
  return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}
inline void put_u16_be(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
inline void put_u32_be(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

inline float f32_from_bits(uint32_t b) {
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}
inline uint32_t f32_bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}
// True when the value is one of the error markers 0xFD000000..0xFDFFFFFF.
inline bool f32_is_marker(float f) {
  return (f32_bits(f) & 0xFF000000u) == 0xFD000000u;
}
inline uint16_t f32_marker_code(float f) {
  return uint16_t(f32_bits(f) & 0xFFFF);
}

// Reads a single; 0x80000000 gives the no-value marker, exponent 254/255 the NaN marker,
// zero and denormals give 0.
float get_f32_be(const uint8_t* p);
void put_f32_be(uint8_t* p, float v);

// Copies up to n bytes, stopping at 0x00 or 0xFF; dst gets n+1 bytes at most (terminated).
void image_get_string(const uint8_t* field, char* dst, size_t n);
// Fills the n-byte field with the trimmed, cleaned text (0xFF padding, 0 after a short text).
void image_put_string(uint8_t* field, const char* text, size_t n);

}  // namespace qlx
