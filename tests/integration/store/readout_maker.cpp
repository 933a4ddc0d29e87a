#include "tests/integration/store/readout_maker.h"

#include <filesystem>
#include <fstream>

#include "common/core/file_sha256.h"
#include "common/core/time98.h"
#include "sim/stream/recording_writer.h"

namespace qlx::test {

std::vector<uint8_t> made_recording(const MadeReadout& m) {
  std::vector<uint8_t> out;
  sim::RecordingWriter w(out);
  w.event(readout::TOK_READOUT);
  std::vector<float> v(size_t(m.channels));
  for (int k = 0; k < m.count; ++k) {
    uint32_t rtc = m.first_rtc_2sec + uint32_t(k) * m.period_2sec;
    // By the time, not the place in the file: overlapping files agree where they overlap.
    float step = float((rtc - kBaseRtc) / m.period_2sec);
    for (int c = 0; c < m.channels; ++c) v[size_t(c)] = 10.0f + float(c) + step / 4 + m.offset;
    w.reading(v, 200);
    sim::HkRecord hk;
    hk.cookie = 0x12345678;
    hk.rtc_2sec = rtc;
    hk.period_2sec = m.period_2sec;
    w.hk_record(hk);
  }
  return out;
}

std::string write_readout(const std::string& dir, const std::string& name,
                          const std::vector<uint8_t>& bytes, const nlohmann::json& fields,
                          bool with_record) {
  std::filesystem::create_directories(dir);
  std::string path = dir + "/" + name + ".qlb";
  {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  if (!with_record) return path;
  nlohmann::json r = {{"file", name + ".qlb"},
                      {"serial", name.substr(0, 6)},
                      {"net", "01"},
                      {"interface", "(PC local)"},
                      {"start_address", 0},
                      {"end_address", int64_t(bytes.size())},
                      {"end_time", "2026-12-18T23:40:00Z"},
                      {"sha256", *file_sha256(path)},
                      {"result", "complete"},
                      {"time_zone", "UTC"},
                      {"standard_offset_west_s", 0}};
  if (fields.is_object()) r.update(fields);
  std::ofstream(path + ".json") << r.dump(2) << "\n";
  return path;
}

int64_t utc_of(uint32_t rtc_2sec) {
  return int64_t(rtc_2sec) * 2 + TIME98_OFFSET;
}

}  // namespace qlx::test
