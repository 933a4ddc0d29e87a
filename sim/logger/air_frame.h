#pragma once
// Radio frames as a logger's firmware reads and writes them on the air: rlen, net,
// destination (3), sequence, source (3), command, data, CRC-16/CMS (2) over net..data.
#include <cstdint>
#include <vector>

namespace qlx::sim {

struct AirFrame {
  uint8_t net = 0;
  uint32_t dest = 0;
  uint8_t seq = 0;
  uint32_t src = 0;
  uint8_t command = 0;
  std::vector<uint8_t> data;
};

// False when the frame is too short, its rlen does not fit or its CRC is wrong.
bool air_frame_parse(const std::vector<uint8_t>& raw, AirFrame& f);
std::vector<uint8_t> air_frame_build(const AirFrame& f);

}  // namespace qlx::sim
