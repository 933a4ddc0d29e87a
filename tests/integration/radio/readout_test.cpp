// Identify and memory read-outs through the real driver, compared with the logger's memory.
#include <gtest/gtest.h>

#include "tests/integration/radio/radio_rig.h"

namespace qlx::test {
namespace {

constexpr uint32_t SN = 0x0A0001;

std::vector<uint8_t> slice(const std::vector<uint8_t>& v, size_t from, size_t n) {
  return std::vector<uint8_t>(v.begin() + long(from), v.begin() + long(from + n));
}

TEST(RadioReadout, IdentifyReportsRecordAndParameterBlock) {
  RadioRig rig(world_json({logger_json(SN, {{"channels", 3}})}));
  ASSERT_GT(rig.open_result(), 0);
  ASSERT_EQ(rig.select(SN, 1).result, 1);
  Batch b = rig.run({"i"});
  ASSERT_EQ(b.result, 1) << b.lines.size();
  std::vector<uint8_t> image, record;
  rig.with_logger(SN, [&](sim::SimLogger& l) {
    image = l.image();
    record = l.identify_record(0);
  });
  std::vector<uint8_t> id = b.data('I');
  ASSERT_EQ(id.size(), record.size());
  EXPECT_EQ(id[0], 0xFC);
  EXPECT_EQ(b.data('C'), image);
  EXPECT_EQ(b.frames.front().type, 'I');
  // The parameter block arrives in chunks addressed from 2048 on.
  uint32_t next = 2048;
  for (const ReportFrame& f : b.frames)
    if (f.type == 'C') {
      EXPECT_EQ(f.address, next);
      next += uint32_t(f.data.size());
    }
}

}  // namespace
}  // namespace qlx::test
