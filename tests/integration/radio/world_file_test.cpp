// Worlds from files and the built-in world, through the same transport the programs use.
#include <gtest/gtest.h>

#include "common/core/clock.h"
#include "driver/link/dongle_link.h"
#include "driver/link/dongle_transport.h"
#include "driver/link/driver_state.h"
#include "driver/link/local_driver.h"
#include "driver/link/report_writer.h"
#include "driver/radio/radio_commands.h"
#include "sim/logger/logger_world.h"
#include "sim/transport/sim_transport.h"
#include "tests/integration/radio/radio_rig.h"

namespace qlx::test {
namespace {

std::string world_file(const char* name) {
  return std::string(QLX_RADIO_WORLDS "/") + name;
}

TEST(RadioWorlds, FileWorldWithAnOldDongleReadsWithoutRuns) {
  sim::sim_loggers_register();
  std::string error;
  std::unique_ptr<sim::World> w = sim::World::from_file(world_file("two_nets.json"), error);
  ASSERT_TRUE(w) << error;
  RadioRig rig(w->spec());
  ASSERT_EQ(rig.open_result(), 2);
  // The wrapped logger is heard by the second dongle only, whose firmware has no runs.
  ASSERT_EQ(rig.run({"s3 0 0"}).result, 1);
  rig.idle(7000);
  ASSERT_EQ(rig.run({"s17 $4 $E0002"}).result, 1);
  EXPECT_EQ(iface(driver_state().selected).version.load(), 0x2F);
  std::vector<uint8_t> mem;
  rig.with_logger(0x0E0002, [&](sim::SimLogger& l) { mem = l.memory().stored(); });
  Batch b = rig.run({"u -2"});
  ASSERT_EQ(b.result, 1);
  EXPECT_EQ(b.data('U'), mem);
  EXPECT_EQ(mem.size(), 4096u);
}

TEST(RadioWorlds, BadLoggerEntriesAreRefusedWithAReason) {
  sim::sim_loggers_register();
  struct Case {
    nlohmann::json entry;
    const char* part;
  };
  for (const Case& c :
       {Case{{{"kind", "logger"}}, "serial"},
        Case{{{"kind", "logger"}, {"serial", 5}, {"memory_size", 100}}, "memory_size"},
        Case{{{"kind", "logger"}, {"serial", 5}, {"channels", "x"}}, "channels"},
        Case{{{"kind", "logger"}, {"serial", "0xZZ"}}, "serial"}}) {
    try {
      sim::World w(world_json({c.entry}));
      ADD_FAILURE() << c.entry.dump();
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.part), std::string::npos) << e.what();
    }
  }
}

TEST(RadioWorlds, BuiltInWorldListsItsLoggers) {
  sim::sim_loggers_register();
  nlohmann::json w = sim::builtin_world_json();
  int loggers = 0;
  for (const auto& d : w["devices"]) loggers += d.value("kind", "") == "logger";
  EXPECT_GE(loggers, 5);
  RadioRig rig(w);
  ASSERT_EQ(rig.open_result(), 2);
  ASSERT_EQ(rig.run({"x0", "s3 0 0", "h0"}).result, 1);
  rig.idle(20000);
  Batch list = rig.run({"h"});
  char head[16];
  std::snprintf(head, sizeof head, "$H*:%d", loggers);
  EXPECT_TRUE(list.has(head)) << (list.lines.empty() ? "" : list.lines[0]);
  // The one in its boot loader sends a code with bit 7 clear; the others have bit 7 set, and
  // the one in alarm adds its alarm bits (0x80 | 0x10 | 0x08).
  bool boot = false, alarm = false, normal = false;
  for (const std::string& l : list.lines) {
    boot |= l.find("#:$00B202") != std::string::npos && l.find(" E:2") != std::string::npos;
    alarm |= l.find("#:$00A103") != std::string::npos && l.find(" E:152") != std::string::npos;
    normal |= l.find("#:$00A101") != std::string::npos && l.find(" E:128") != std::string::npos;
  }
  EXPECT_TRUE(boot);
  EXPECT_TRUE(alarm);
  EXPECT_TRUE(normal);
  ASSERT_EQ(rig.run({"s17 $1 $A101", "i"}).result, 1);
}

}  // namespace
}  // namespace qlx::test
