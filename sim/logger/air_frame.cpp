/*
 * Converts radio frames between raw bytes and AirFrame in both directions. A built frame parses
 * back unchanged as long as its data stays within 244 bytes, the most a one-byte rlen can
 * describe, and its addresses within 24 bits.
 */
#include "sim/logger/air_frame.h"

#include "common/core/crc16.h"

namespace qlx::sim {

bool air_frame_parse(const std::vector<uint8_t>& raw, AirFrame& f) {
  if (raw.size() < 12) return false;
  size_t rlen = raw[0];
  // rlen counts the bytes after itself: 9 of header, the data and 2 of CRC, so 11 means no data.
  // Bytes beyond it are ignored.
  if (rlen < 11 || raw.size() < rlen + 1) return false;
  uint16_t crc = uint16_t((raw[rlen - 1] << 8) | raw[rlen]);
  if (crc != crc16_cms(raw.data() + 1, rlen - 2)) return false;
  f.net = raw[1];
  f.dest = (uint32_t(raw[2]) << 16) | (uint32_t(raw[3]) << 8) | raw[4];
  f.seq = raw[5];
  f.src = (uint32_t(raw[6]) << 16) | (uint32_t(raw[7]) << 8) | raw[8];
  f.command = raw[9];
  f.data.assign(raw.begin() + 10, raw.begin() + long(rlen) - 1);
  return true;
}

std::vector<uint8_t> air_frame_build(const AirFrame& f) {
  std::vector<uint8_t> r;
  r.reserve(f.data.size() + 12);
  r.push_back(uint8_t(f.data.size() + 11));
  r.push_back(f.net);
  r.push_back(uint8_t(f.dest >> 16));
  r.push_back(uint8_t(f.dest >> 8));
  r.push_back(uint8_t(f.dest));
  r.push_back(f.seq);
  r.push_back(uint8_t(f.src >> 16));
  r.push_back(uint8_t(f.src >> 8));
  r.push_back(uint8_t(f.src));
  r.push_back(f.command);
  r.insert(r.end(), f.data.begin(), f.data.end());
  uint16_t crc = crc16_cms(r.data() + 1, r.size() - 1);
  r.push_back(uint8_t(crc >> 8));
  r.push_back(uint8_t(crc));
  return r;
}

}  // namespace qlx::sim
