// The client on the local driver over simulated dongles and loggers, as the windows use it.
#include <cstdio>

#include "common/core/clock.h"
#include "driver/link/driver_policy.h"
#include "driver/radio/radio_commands.h"
#include "sim/logger/logger_world.h"
#include "sim/logger/sim_logger.h"
#include "sim/transport/sim_transport.h"
#include "tests/integration/client/client_fixture.h"
#include "tests/integration/radio/radio_rig.h"

using namespace qlx;
using namespace qlx::test;

namespace {

constexpr uint32_t SN1 = 0x0A0001, SN2 = 0x0A0002, BIG = 0x0A0003;

SharedSide side;
SimTransport* transport = nullptr;

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    set_time_scale(0.05);
    set_program_side(&side);
    set_driver_policy(policy_restricted({}, ""));
    sim::sim_loggers_register();
    radio_commands_register();
    auto world = world_json({logger_json(SN1, {{"fill", 9000}}), logger_json(SN2),
                             logger_json(BIG, {{"fill", 60000}, {"signal", {150, 220}}})});
    auto t = std::make_unique<SimTransport>(std::make_unique<sim::World>(world));
    transport = t.get();
    set_dongle_transport(std::move(t));
    drv_start(LOCAL_INTERFACE);
  }
  void TearDown() override {
    drv_stop();
    set_dongle_transport(nullptr);
    set_program_side(nullptr);
  }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new Environment);

template <class F>
void with_logger(uint32_t serial, F fn) {
  sim::Air& air = transport->world().air();
  air.call([&] {
    for (int i = 0; i < air.device_count(); ++i)
      if (auto* l = dynamic_cast<sim::SimLogger*>(&air.device(i)); l && l->serial() == serial)
        fn(*l);
  });
}

// One workflow step: select the device, send the command, wait for the end of the batch.
int run(uint32_t serial, const std::string& command) {
  EXPECT_TRUE(wait_idle());
  drv_select(1, long(serial));
  EXPECT_TRUE(wait_idle());
  EXPECT_EQ(drv_command(command), 1);
  EXPECT_TRUE(wait_idle(60000));
  return client().status.last_result;
}

std::vector<uint8_t> file_bytes(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::vector<uint8_t> out;
  int c;
  while ((c = std::fgetc(f)) != EOF) out.push_back(uint8_t(c));
  return out;
}

TEST(ClientLocal, ConnectListsTheDongles) {
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(client().link.driver_type, DRIVER_LOCAL);
  EXPECT_EQ(client().link.link_kind & LINK_LOCAL, LINK_LOCAL);
  EXPECT_EQ(client().status.dongle_count, 2);
  EXPECT_EQ(client().status.dongle_serials[1], 0x00F002u);
  EXPECT_EQ(name_prefix(), "_PC_local_");
}

TEST(ClientLocal, ShortBatchesThatEndAtOnceCountAsSent) {
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(wait_idle());
    ASSERT_EQ(drv_command("P" + std::to_string(i)), 1) << i;
  }
  EXPECT_TRUE(wait_idle());
}

// Whether both dongles have heard every listed device: a HELLO that came while the dongles
// were still being set up reached only one of them, and its best interface is not yet known.
bool heard_by_both() {
  std::lock_guard<std::mutex> g(client().devices.lock);
  for (int i = 0; i < client().devices.listed_count; i++) {
    const ListedDevice& d = client().devices.entries[i];
    if ((d.serial == SN1 && d.best_interface != 0) || (d.serial == BIG && d.best_interface != 1))
      return false;
  }
  return true;
}

TEST(ClientLocal, DeviceListMirror) {
  // The loggers beacon every few seconds; poll as the main timer does until all are in.
  ASSERT_TRUE(wait_until(
      [] {
        if (client().link.link_status == 1) return false;
        if (client().devices.listed_count >= 3 && client().devices.list_complete && heard_by_both())
          return true;
        client().devices.list_complete = false;
        drv_command("h");
        return false;
      },
      30000));
  std::lock_guard<std::mutex> g(client().devices.lock);
  bool seen1 = false, seen_big = false;
  for (int i = 0; i < client().devices.listed_count; i++) {
    const ListedDevice& d = client().devices.entries[i];
    if (d.serial == SN1) {
      seen1 = true;
      EXPECT_EQ(d.best_interface, 0);
      EXPECT_EQ(d.net, 1);
    }
    if (d.serial == BIG) {
      seen_big = true;
      EXPECT_EQ(d.best_interface, 1);  // the second dongle hears it better
    }
  }
  EXPECT_TRUE(seen1 && seen_big);
}

TEST(ClientLocal, IdentifyFillsTheSharedBuffers) {
  ASSERT_EQ(run(SN1, "i"), 1);
  std::vector<uint8_t> image, record;
  with_logger(SN1, [&](sim::SimLogger& l) {
    image = l.image();
    record = l.identify_record(0);
  });
  EXPECT_EQ(client().buffers.ident_length, int(record.size()));
  EXPECT_EQ(client().buffers.ident[0], record[0]);
  ASSERT_LE(image.size(), size_t(SharedBuffers::PAR_SIZE));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), client().buffers.par_image));
}

TEST(ClientLocal, ReadOutIntoAFileAndMeasure) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  client().status.bytes_received = 0;
  client().status.upload_address = 0;
  client().status.upload_file = f;
  int r = run(SN1, "u -2");
  client().status.upload_file = nullptr;
  ASSERT_EQ(r, 1);
  std::vector<uint8_t> stored;
  with_logger(SN1, [&](sim::SimLogger& l) { stored = l.memory().stored(); });
  EXPECT_EQ(file_bytes(f), stored);
  EXPECT_EQ(client().status.bytes_received, int(stored.size()));
  EXPECT_EQ(client().status.upload_address, int(stored.size()));
  std::fclose(f);

  client().buffers.measure_length = 0;
  EXPECT_EQ(run(SN1, "m"), 1);
  EXPECT_GT(client().buffers.measure_length, 0);
}

TEST(ClientLocal, CancelStopsARunningReadOut) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  client().status.bytes_received = 0;
  client().status.upload_address = 0;
  client().status.upload_file = f;
  ASSERT_TRUE(wait_idle());
  drv_select(1, long(BIG));
  ASSERT_TRUE(wait_idle());
  client_lines();
  ASSERT_EQ(drv_command("u -2"), 1);
  ASSERT_TRUE(wait_until([] { return client().status.bytes_received > 1000; }, 30000));
  drv_cancel();
  ASSERT_TRUE(wait_idle(30000));
  client().status.upload_file = nullptr;
  int got = client().status.bytes_received;
  EXPECT_LT(got, 60000);
  EXPECT_TRUE(contains(client_lines(), "Command Canceled (9)"));
  // What arrived is in the file, in order.
  EXPECT_EQ(int(file_bytes(f).size()), got);
  std::fclose(f);
}

}  // namespace

namespace {

// A cancel of a running command ends with two prompts (the command's and the cancel's). A
// batch sent as soon as the link is idle again must run to its own end, not to the second.
TEST(ClientLocal, BatchAfterACancelRunsToItsOwnEnd) {
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(wait_idle());
    ASSERT_EQ(drv_command("B200 200"), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    client_lines();
    drv_cancel();
    while (client().link.link_status != 0) {
    }
    ASSERT_EQ(drv_command("B3 100"), 1);
    ASSERT_TRUE(wait_idle());
    std::vector<std::string> lines = client_lines();
    ASSERT_TRUE(contains(lines, "<BEEP 2>")) << "round " << round << ": the batch ended early";
  }
}

}  // namespace
