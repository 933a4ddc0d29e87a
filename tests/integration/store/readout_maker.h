#pragma once
// Small read-out files with readings whose times and values a test chooses, and the record
// beside them as the read-out workflow writes it.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qlx::test {

constexpr uint32_t kBaseRtc = 400000000;

struct MadeReadout {
  uint32_t first_rtc_2sec = kBaseRtc;  // the first reading's clock (2-second units)
  int count = 10;                      // readings
  uint32_t period_2sec = 30;
  int channels = 2;
  float offset = 0;  // added to every value: the same times with other values
};

// The recording: each reading dated by its own housekeeping record; channel c at the k-th
// period after kBaseRtc holds 10 + c + k / 4 + offset (exact in binary).
std::vector<uint8_t> made_recording(const MadeReadout& m);
// Writes DIR/NAME.qlb and, with_record, its record: the file's SHA-256, the UTC zone and the
// other fields of a complete read-out, where `fields` does not set them. Returns the .qlb path.
std::string write_readout(const std::string& dir, const std::string& name,
                          const std::vector<uint8_t>& bytes,
                          const nlohmann::json& fields = nlohmann::json::object(),
                          bool with_record = true);
// Unix seconds of a logger clock in the UTC zone.
int64_t utc_of(uint32_t rtc_2sec);

}  // namespace qlx::test
