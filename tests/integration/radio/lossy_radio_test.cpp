// Single requests over a radio that loses frames: identify with its parameter block, the
// measurement, the clock and a parameter write are asked again until an answer comes.
#include <gtest/gtest.h>

#include "tests/integration/radio/radio_rig.h"

namespace qlx::test {
namespace {

constexpr uint32_t SN = 0x0A0001;

TEST(RadioLossyAir, SingleRequestsSucceedAtOneFrameInFiveLost) {
  RadioRig rig(world_json({logger_json(SN)}, 0.2));
  ASSERT_EQ(rig.select(SN, 1).result, 1);
  struct Case {
    const char* cmd;
    int runs;
    int must_succeed;
  };
  for (Case c : {Case{"i", 30, 29}, Case{"m", 10, 10}, Case{"t -2 0", 10, 10}}) {
    int ok = 0;
    std::string last_failure;
    for (int i = 0; i < c.runs; ++i) {
      Batch b = rig.run({c.cmd});
      if (b.result == 1)
        ++ok;
      else
        last_failure = "result " + std::to_string(b.result);
    }
    EXPECT_GE(ok, c.must_succeed) << c.cmd << ": " << last_failure;
  }
}

// A reply that comes after the request went out again still counts: the repeat does not
// make the first answer useless.
TEST(RadioLossyAir, LateAnswerToAnEarlierAttemptIsTaken) {
  RadioRig rig(world_json({logger_json(SN, {{"reply_delay_ms", 700}})}));
  ASSERT_EQ(rig.select(SN, 1).result, 1);
  Batch b = rig.run({"i"});
  EXPECT_EQ(b.result, 1);
}

}  // namespace
}  // namespace qlx::test
