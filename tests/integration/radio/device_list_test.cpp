// The device list through the real driver: HELLOs heard by two dongles, the best interface,
// a device on another net, HELLOs arriving during a read-out, and aging.
#include <gtest/gtest.h>

#include <regex>

#include "tests/integration/radio/radio_rig.h"

namespace qlx::test {
namespace {

constexpr uint32_t FAR = 0x0B0007;   // net 7, heard best by the second dongle
constexpr uint32_t NEAR = 0x0B0001;  // net 1, heard by the first dongle only

const std::string* find_line(const Batch& b, const std::string& part) {
  for (const std::string& l : b.lines)
    if (l.find(part) != std::string::npos) return &l;
  return nullptr;
}

TEST(RadioDeviceList, BestInterfaceAndTheOtherNetWithTwoDongles) {
  RadioRig rig(world_json({logger_json(FAR, {{"net", 7}, {"signal", {90, 210}}}),
                           logger_json(NEAR, {{"signal", {200, 0}}})}));
  ASSERT_EQ(rig.open_result(), 2);
  // All nets, radio on: both devices are heard.
  ASSERT_EQ(rig.run({"x0", "s3 0 0", "h0"}).result, 1);
  rig.idle(9000);
  Batch list = rig.run({"h"});
  ASSERT_TRUE(list.has("$H*:2"));
  const std::string* far = find_line(list, "#:$0B0007");
  const std::string* near = find_line(list, "#:$0B0001");
  ASSERT_TRUE(far && near);
  EXPECT_TRUE(std::regex_search(
      *far, std::regex("^\\$H\\d N:\\$07 #:\\$0B0007 \\d+ R:'\\d+ \\d+' A:-1 E:128$")))
      << *far;
  // Heard by the first dongle only (the air adds a little noise to the level).
  EXPECT_TRUE(std::regex_search(*near, std::regex("R:'(19|20)\\d 0'"))) << *near;

  // The windows ask for net 5; the list knows the device on net 7 and the second dongle
  // hears it best.
  Batch sel = rig.run({"s17 $5 $B0007"});
  ASSERT_EQ(sel.result, 1);
  EXPECT_TRUE(sel.has("$I Selected Logger on other Net (#5->#7)"));
  EXPECT_TRUE(sel.has("$I Logger #7:B0007 using Interface 1/2"));
  EXPECT_EQ(rig.run({"i"}).result, 1);

  // Its next HELLOs address the dongle that talked to it.
  rig.run({"s3 0 0"});
  rig.idle(9000);
  far = find_line(list = rig.run({"h"}), "#:$0B0007");
  ASSERT_TRUE(far);
  EXPECT_NE(far->find(" A:1 "), std::string::npos) << *far;

  // A device nobody heard keeps the selected interface.
  Batch unknown = rig.run({"s17 $1 $B0099"});
  EXPECT_TRUE(unknown.has("$I Logger #1:B0099 (not listed) using Interface 1/2"));
}

// Addressed before any HELLO of it came in, a device that only the second dongle hears is
// still reached, and then through that dongle alone; a wake call for all devices goes out on
// every dongle.
TEST(RadioDeviceList, DeviceOnlyTheSecondDongleHearsIsReachedBeforeItIsListed) {
  RadioRig rig(world_json(
      {logger_json(FAR, {{"net", 7}, {"signal", {0, 180}}, {"wake_period_ms", 600000}})}));
  ASSERT_EQ(rig.open_result(), 2);
  Batch sel = rig.run({"x0", "s1 $7 0", "s17 $7 $B0007"});
  ASSERT_EQ(sel.result, 1);
  EXPECT_TRUE(sel.has("$I Logger #7:B0007 (not listed) using Interface 0/2"));
  Batch id = rig.run({"i"});
  ASSERT_EQ(id.result, 1);
  EXPECT_TRUE(id.has("$I Logger answers on Interface 1/2"));
  uint32_t sent0 = rig.dongle(0).counters().radio_sent;
  ASSERT_EQ(rig.run({"m"}).result, 1);
  EXPECT_EQ(rig.dongle(0).counters().radio_sent, sent0);

  ASSERT_EQ(rig.run({"o1"}).result, 1);
  bool off = false;
  rig.with_logger(FAR, [&](sim::SimLogger& l) { off = l.radio_off(); });
  ASSERT_TRUE(off);
  // "All Radio ON" as the setup dialog sends it, after the list mode chose the first dongle.
  EXPECT_EQ(rig.run({"x0", "s3 0 0", "o"}).result, 1);
  // The dongle's acknowledgement may come before its wake call is heard; a few seconds of
  // program time are more than any wake call takes on air.
  for (int i = 0; i < 100 && off; ++i) {
    rig.idle(50);
    rig.with_logger(FAR, [&](sim::SimLogger& l) { off = l.radio_off(); });
  }
  EXPECT_FALSE(off);
}

TEST(RadioDeviceList, HellosDuringAReadOutEnterTheListAndTheReadOutGoesOn) {
  constexpr uint32_t READ = 0x0C0001, CHATTY = 0x0C0002;
  RadioRig rig(world_json(
      {logger_json(READ, {{"fill", 20000}, {"wake_period_ms", 60000}}),
       logger_json(CHATTY, {{"wake_period_ms", 400}, {"message_every", 3}, {"text_every", 4}})}));
  ASSERT_EQ(rig.run({"s1 $1 0", "h0"}).result, 1);
  std::vector<uint8_t> mem;
  rig.with_logger(READ, [&](sim::SimLogger& l) { mem = l.memory().stored(); });
  Batch b = rig.run({"s17 $1 $C0001", "u -2"});
  ASSERT_EQ(b.result, 1);
  EXPECT_EQ(b.data('U'), mem);
  EXPECT_TRUE(b.has("$N #0C0002"));
  EXPECT_GE(b.count_prefix("$M #0C0002"), 1);
  EXPECT_GE(b.count_prefix("$T #0C0002 "), 1);
  Batch list = rig.run({"h 1"});
  const std::string* chatty = find_line(list, "#:$0C0002");
  ASSERT_TRUE(chatty);
  EXPECT_GE(list.count_prefix("$h"), 1);
  EXPECT_GE(list.data('H').size(), 1u);
}

TEST(RadioDeviceList, SilentDevicesGoStaleAndAgeOut) {
  RadioRig rig(world_json({logger_json(NEAR, {{"signal", {200, 150}}})}));
  ASSERT_EQ(rig.run({"s1 $1 0", "h0"}).result, 1);
  rig.idle(9000);
  ASSERT_TRUE(rig.run({"h"}).has("$H*:1"));
  // Radio off: no more HELLOs.
  ASSERT_EQ(rig.run({"s17 $1 $B0001", "o1", "s1 $1 0"}).result, 1);
  rig.idle(25000);
  Batch stale = rig.run({"h"});
  const std::string* e = find_line(stale, "#:$0B0001");
  ASSERT_TRUE(e);
  EXPECT_NE(e->find("R:'80 80'"), std::string::npos) << *e;
  rig.idle(40000);
  EXPECT_TRUE(rig.run({"h"}).has("$H*:0"));
}

TEST(RadioDeviceList, EveryKindOfBeaconIsAcceptedWhileIdle) {
  // Status, text and plain HELLOs all come by within ten beacon periods.
  RadioRig rig(world_json({logger_json(NEAR, {{"text_every", 3}})}));
  ASSERT_EQ(rig.open_result(), 2);
  ASSERT_EQ(rig.run({"x0", "s3 0 0", "h0"}).result, 1);
  std::vector<std::string> idle = rig.idle(40000);
  for (const std::string& l : idle) EXPECT_EQ(l.rfind("$E", 0), std::string::npos) << l;
  EXPECT_TRUE(rig.run({"h"}).has("$H*:1"));
}

}  // namespace

}  // namespace qlx::test
