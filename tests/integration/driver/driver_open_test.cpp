// Opening the local driver over simulated dongles in their different states.
#include "driver/link/dongle_link.h"
#include "tests/integration/driver/sim_driver_fixture.h"

namespace qlx::test {
namespace {

// Runs driver_open() over simulated worlds that differ in the number, description and health of
// their dongles, and checks both its result and the report lines it leaves in the queue. A table
// of cases feeds one parameterised test; the tests after it cover the interface fields, closing
// and reopening, a dongle unplugged while open, and the USB transport. Each test installs its
// transport before it opens the driver, since that is where the dongles are found.
struct OpenCase {
  const char* name;
  std::vector<nlohmann::json> dongles;
  // Counts the opened interfaces, including one without firmware; -1 when none could be opened.
  int result;
  // Compared whole and in order, once the reset command's own lines are left out.
  std::vector<std::string> reports;
};

class DriverOpenTest : public SimDriverTest, public ::testing::WithParamInterface<OpenCase> {};

// Works on a copy, so a case can change one key of a dongle inside the table's initialiser.
nlohmann::json with(nlohmann::json d, const char* key, nlohmann::json v) {
  d[key] = v;
  return d;
}

TEST_P(DriverOpenTest, ReportsAndResult) {
  const OpenCase& c = GetParam();
  use_world(world_json(c.dongles));
  EXPECT_EQ(driver_open(), c.result);
  // Leave out what the reset command reports about itself ("$R", and its cancel when a
  // dongle never becomes ready).
  std::vector<std::string> r;
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  for (const auto& l : take_reports())
    if (l.rfind("$R", 0) != 0 && l != "$>" && l != "$I Command Canceled (2)") r.push_back(l);
  EXPECT_EQ(r, c.reports);
}

// The lambda makes each case's name the suffix of its test, so a name must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Dongles, DriverOpenTest,
    ::testing::Values(
        OpenCase{"none", {}, -1, {}},
        OpenCase{"one", {dongle_json()}, 1, {"$I Init 1 Interfaces OK"}},
        OpenCase{"two",
                 {dongle_json(), dongle_json("Kestrion Dongle", 0xF002)},
                 2,
                 {"$I Init 2 Interfaces OK"}},
        OpenCase{"second_in_boot_loader",
                 {dongle_json(), with(dongle_json("Kestrion Dongle", 0xF002), "firmware", false)},
                 2,
                 {"$I No Firmware on Interface 1", "$I Init only 1/2 Interfaces OK"}},
        OpenCase{
            "asks_for_ack", {with(dongle_json(), "ask_ack", true)}, 1, {"$I Init 1 Interfaces OK"}},
        OpenCase{"other_description",
                 {dongle_json("Wireless Dongle RF")},
                 1,
                 {"$I Init 1 Interfaces OK"}},
        OpenCase{"unknown_description", {dongle_json("USB Serial")}, -1, {}},
        // Opening stops at the first dongle that fails.
        OpenCase{"second_fails_to_open",
                 {dongle_json(), with(dongle_json(), "open_fails", true), dongle_json()},
                 1,
                 {"$I Init 1 Interfaces OK"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A dongle that never reports: the reset wait runs into driver_open's 2000 ms limit.
TEST_F(SimDriverTest, NeverReadyDongleIsBadAndNoneReady) {
  auto d = dongle_json();
  d["never_ready"] = true;
  use_world(world_json({d}));
  // The dongle does open, so the result is -4 and not the -1 of a world without dongles.
  EXPECT_EQ(driver_open(), -4);
  auto r = take_reports();
  EXPECT_TRUE(has(r, "$I Command Canceled (2)")) << joined(r);
  EXPECT_TRUE(has(r, "$I Bad Interface 0")) << joined(r);
}

TEST_F(SimDriverTest, StatusAckAndInterfaceFields) {
  auto d = dongle_json("Kestrion Dongle", 0x12345);
  d["ask_ack"] = true;
  // Band and version differ from the 433 and 0x32 of dongle_json(), so a match below cannot come
  // from those defaults.
  d["band"] = 905;
  d["version"] = 0x41;
  use_world(world_json({d}));
  ASSERT_EQ(driver_open(), 1);
  EXPECT_EQ(world_->dongle(0).counters().status_acks, 1u);
  Interface& itf = iface(0);
  EXPECT_EQ(itf.status, DONGLE_READY);
  EXPECT_EQ(itf.dongle_serial, 0x12345u);
  EXPECT_EQ(itf.version, 0x41);
  EXPECT_EQ(itf.band_mhz, 905);
  EXPECT_EQ(itf.open_status, 0);
}

TEST_F(SimDriverTest, ShutdownThenOpenAgain) {
  use_world(world_json({dongle_json(), dongle_json()}));
  ASSERT_EQ(driver_open(), 2);
  // Closing drops the interfaces but keeps the transport, so the next open finds the same two
  // dongles. A shutdown frees the transport too, which is why a new world is installed before the
  // third open.
  driver_close();
  EXPECT_EQ(driver_state().interface_count, 0);
  ASSERT_EQ(driver_open(), 2);
  driver_shutdown();
  EXPECT_FALSE(driver_state().started);
  use_world(world_json({dongle_json()}));
  EXPECT_EQ(driver_open(), 1);
  take_reports();
  EXPECT_EQ(run_batch({"I"}).front(), "$F*:1");
}

TEST_F(SimDriverTest, UnpluggedDongleFailsSendsAndReset) {
  use_world(world_json({dongle_json()}));
  ASSERT_EQ(driver_open(), 1);
  // Unplugged only after a good open: the interface still exists, and the loss shows up when a
  // command uses it.
  world_->dongle(0).unplug();
  auto r = run_batch({"R0"});
  EXPECT_TRUE(has(r, "$E Reset Interface 0: Error: -1")) << joined(r);
  r = run_batch({"S3 0 0"});
  EXPECT_TRUE(has(r, "$E Interface 0: No Connection")) << joined(r);
  EXPECT_TRUE(has(r, "$>"));
}

}  // namespace
}  // namespace qlx::test

namespace qlx::test {
namespace {

// Without a dongle attached the USB transport lists nothing and the driver opens no
// interface, cleanly.
TEST_F(SimDriverTest, UsbTransportWithoutDongles) {
  auto t = make_ftdi_transport();
  std::vector<std::string> found;
  int n = t->list(found);
  // Real hardware would make the expectations below untrue, so the test is skipped.
  for (const auto& d : found)
    if (d.rfind("Kestrion Dongle", 0) == 0 || d.rfind("Wireless Dongle", 0) == 0)
      GTEST_SKIP() << "a real dongle is attached";
  EXPECT_GE(n, -1);
  EXPECT_EQ(t->open("Kestrion Dongle"), nullptr);
  set_dongle_transport(std::move(t));
  EXPECT_EQ(driver_open(), -1);
  // Commands still run with no interface open: the list is empty, yet it succeeds.
  EXPECT_EQ(run_batch({"I"}), (std::vector<std::string>{"$F*:0", "$R1 0", "$>"}));
}

}  // namespace
}  // namespace qlx::test
