// Tearing the driver down in the middle of real traffic: HELLO beacons arriving and a
// read-out running through block-read runs.
#include <cstring>

#include "driver/radio/radio_commands.h"
#include "sim/logger/logger_world.h"
#include "tests/integration/driver/sim_driver_fixture.h"

namespace qlx::test {
namespace {

class TeardownTest : public SimDriverTest {
 protected:
  static void SetUpTestSuite() {
    sim::sim_loggers_register();
    radio_commands_register();
  }
};

TEST_F(TeardownTest, ShutdownDuringHellosAndReadout) {
  set_time_scale(0.05);
  int in_flight = 0;
  for (int round = 0; round < 3; ++round) {
    use_world(sim::builtin_world_json());
    ASSERT_EQ(driver_open(), 2);
    run_batch({"s3 0 0"});
    sleep_ms(1500);  // beacons come in meanwhile
    for (const char* l : {"s17 $1 $A101", "u -2", "."}) command_put(l, int(strlen(l)));
    uint64_t end = tick_ms() + 400 + 300 * uint64_t(round);
    while (tick_ms() < end) {
      parse_next();
      take_reports();
      report_wait(5);
    }
    in_flight += driver_state().command != 0;
    driver_shutdown();
    EXPECT_EQ(driver_state().command, 0);
  }
  EXPECT_GE(in_flight, 1) << "no round was torn down with the read-out still running";
  // And the driver comes back afterwards.
  use_world(sim::builtin_world_json());
  EXPECT_EQ(driver_open(), 2);
}

}  // namespace
}  // namespace qlx::test
