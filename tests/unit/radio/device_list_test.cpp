// The device list: HELLO processing, aging, the list report and the interface choice.
#include "driver/radio/device_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/radio/signal_bar.h"

namespace qlx {
namespace {

// An `h` message as it leaves the receive queue: type, radio frame, signal byte, dongle byte,
// time stamp, slot.
std::vector<uint8_t> hello(uint8_t cmd, uint32_t serial, const std::vector<uint8_t>& data,
                           int signal = 200, int slot = 0, uint8_t net = 1,
                           uint32_t dest = 0xF001) {
  // The length byte counts from the type up to the end of the data, 11 bytes plus the data. The
  // nine bytes added at the end are not in it. Addresses are 24 bits, high byte first.
  std::vector<uint8_t> m = {'h',
                            uint8_t(data.size() + 11),
                            net,
                            uint8_t(dest >> 16),
                            uint8_t(dest >> 8),
                            uint8_t(dest),
                            0,
                            uint8_t(serial >> 16),
                            uint8_t(serial >> 8),
                            uint8_t(serial),
                            cmd};
  for (uint8_t b : data) m.push_back(b);
  // The signal travels with its top bit flipped, so 200 is sent as 72. The slot is the last byte,
  // and a message cut short loses it first.
  for (uint8_t b : {0, 0, signal ^ 0x80, 0, 0, 0, 0, 0, slot}) m.push_back(b);
  return m;
}

std::vector<uint8_t> text(const std::string& s) {
  std::vector<uint8_t> d(s.begin(), s.end());
  // The closing zero is part of the data and counts in the length byte.
  d.push_back(0);
  return d;
}

std::vector<std::string> lines(const ListReports& r) {
  std::vector<std::string> out;
  for (const ListReport& x : r)
    if (!x.frame) out.push_back(x.text);
  return out;
}

int feed(DeviceList& list, const std::vector<uint8_t>& m, uint32_t now, ListReports& out,
         int interfaces = 2) {
  // Reports are added to `out`, so several calls with the same list collect their lines in order.
  // With two interfaces, slots 0 and 1 are valid.
  return list.hello_process(m.data(), int(m.size()), interfaces, now, out);
}

using Lines = std::vector<std::string>;

TEST(DeviceList, RejectsShortFramesAndUnknownSlots) {
  DeviceList list;
  ListReports out;
  std::vector<uint8_t> short_frame = hello(0xF6, 0x123, {});
  feed(list, short_frame, 1000, out);
  feed(list, hello(0xF6, 0x123, {1}, 200, 2), 1000, out);
  EXPECT_EQ(lines(out), (Lines{"$E Illegal HELLO Frame (len=11)", "$E Illegal Idx (2)"}));
  EXPECT_EQ(list.size(), 0);
  // A message cut off before its slot byte is refused too.
  std::vector<uint8_t> cut = hello(0xF6, 0x123, {1});
  // 21 bytes become 18: the slot and half of the time stamp are gone, though the length byte still
  // describes a complete radio frame.
  cut.resize(cut.size() - 3);
  out.clear();
  feed(list, cut, 1000, out);
  EXPECT_EQ(list.size(), 0);
}

TEST(DeviceList, MessagesAreStoredOnceAndReportedForKnownDevices) {
  DeviceList list;
  // `data` is the status byte, then the message id, then the message. `result` is 1 when a new
  // message was stored and 0 otherwise.
  struct Step {
    std::vector<uint8_t> data;
    int result;
    Lines lines;
  };
  std::vector<Step> steps = {
      // The first HELLO carries a message: stored, but only the device is announced.
      {{0x01, 7, 'A', 'B'}, 1, {"$N #00A0B1"}},
      {{0x01, 7, 'A', 'B'}, 0, {}},  // same id again
      {{0x00, 8, 'C'}, 1, {"$M #00A0B1"}},
      {{0x00, 0, 'Z'}, 0, {}},  // id 0 carries no message
      {{0x05}, 0, {}},          // status only
  };
  uint32_t now = 5000;
  for (size_t i = 0; i < steps.size(); ++i) {
    ListReports out;
    EXPECT_EQ(feed(list, hello(0xF5, 0xA0B1, steps[i].data), now++, out), steps[i].result) << i;
    EXPECT_EQ(lines(out), steps[i].lines) << i;
  }
  DeviceEntry e;
  ASSERT_TRUE(list.find(0xA0B1, &e));
  // The message of the third step is still held: neither id 0 nor a bare status replaces it. The
  // status and the count do move on with each HELLO, repeats included.
  EXPECT_EQ(e.message_id, 8);
  EXPECT_EQ(e.message_length, 1);
  EXPECT_EQ(e.message[0], 'C');
  EXPECT_EQ(e.hello_status, 0x05);
  EXPECT_EQ(e.hello_count, 5u);

  ListReports rep;
  list.report(1, now, nullptr, 2, rep);
  // The count line, the device line, the message header, and the message itself as a frame.
  ASSERT_EQ(rep.size(), 4u);
  EXPECT_EQ(rep[2].text.rfind("$h0 T:'", 0), 0u);
  EXPECT_NE(rep[2].text.find("' M:8 C:5 N:1"), std::string::npos);
  EXPECT_TRUE(rep[3].frame);
  EXPECT_EQ(rep[3].text, "C");
  rep.clear();
  list.report(1, now, nullptr, 2, rep);
  EXPECT_EQ(rep.size(), 2u);  // the message was reported
}

TEST(DeviceList, TextHeardTwiceWithinASecondIsReportedOnce) {
  DeviceList list;
  ListReports out;
  feed(list, hello(0x00, 0x77, text("$T3 2"), 200, 0), 100, out);
  // One second later on the other interface, with another signal, it is still the same text and is
  // dropped. At 103 it counts as new, and a different text in that same second is reported as
  // well.
  feed(list, hello(0x00, 0x77, text("$T3 2"), 150, 1), 101, out);
  feed(list, hello(0x00, 0x77, text("$T3 2"), 150, 1), 103, out);
  feed(list, hello(0x00, 0x77, text("$X"), 150, 1), 103, out);
  // 0xF6 takes part in the hash but reports nothing.
  feed(list, hello(0xF6, 0x77, text("$X"), 150, 1), 103, out);
  EXPECT_EQ(lines(out),
            (Lines{"$N #000077", "$T #000077 $T3 2", "$T #000077 $T3 2", "$T #000077 $X"}));
}

TEST(DeviceList, The251stDeviceReplacesTheOneHeardLongestAgo) {
  DeviceList list;
  ListReports out;
  // Device 17 is heard at 2000 and the others from 2100 on, so the oldest is neither first nor
  // last in the list. Age alone removes nothing here: at 2400 device 0 is 300 s old and stays.
  for (uint32_t i = 0; i < 250; ++i)
    feed(list, hello(0xF6, 0x1000 + i, {1}), 2000 + (i == 17 ? 0 : 100 + i), out);
  ASSERT_EQ(list.size(), 250);
  out.clear();
  feed(list, hello(0xF6, 0x9999, {1}), 2400, out);
  EXPECT_EQ(lines(out), Lines{"$N #009999"});
  EXPECT_EQ(list.size(), 250);
  EXPECT_FALSE(list.find(0x1000 + 17, nullptr));
  EXPECT_TRUE(list.find(0x9999, nullptr));
}

TEST(DeviceList, SignalsGoStaleThenTheEntryAgesOut) {
  DeviceList list;
  ListReports out;
  feed(list, hello(0xF5, 0xABC, {0x02}, 190, 1, 7, 0xF002), 1000, out);
  // The destination of the HELLO is looked up here: 0xF002 is the second entry and shows as E:2.
  uint32_t serials[2] = {0xF001, 0xF002};
  struct Case {
    uint32_t now;
    Lines lines;
  };
  // The cases share one list and must run in rising time, as the last finds the entry gone. The
  // old signal of 190 reads 80 by 25 s, and the age limit is exact: 60 s is still listed, 61 s is
  // not.
  for (const Case& c :
       {Case{1005, {"$H*:1", "$H0 N:$07 #:$000ABC 5 R:'0 190' A:1 E:2"}},
        Case{1025, {"$H*:1", "$H0 N:$07 #:$000ABC 25 R:'0 80' A:1 E:2"}},
        Case{1060, {"$H*:1", "$H0 N:$07 #:$000ABC 60 R:'0 80' A:1 E:2"}}, Case{1061, {"$H*:0"}}}) {
    ListReports rep;
    list.report(-1, c.now, serials, 2, rep);
    EXPECT_EQ(lines(rep), c.lines) << c.now;
  }
}

TEST(DeviceList, ReportWithZeroEmptiesTheList) {
  DeviceList list;
  ListReports out;
  feed(list, hello(0xF6, 0x5, {1}), 10, out);
  out.clear();
  list.report(0, 10, nullptr, 1, out);
  EXPECT_EQ(lines(out), Lines{"$H*:0"});
  EXPECT_EQ(list.size(), 0);
}

TEST(DeviceList, SelectionTakesTheStrongestInterfaceAndTheListedNet) {
  DeviceList list;
  ListReports out;
  feed(list, hello(0xF6, 0x42, {1}, 120, 0, 7), 10, out);
  feed(list, hello(0xF6, 0x42, {1}, 210, 1, 7), 10, out);
  out.clear();
  // The third argument is the interface to fall back on. Here it is 0, but 210 on interface 1
  // beats 120 on interface 0. The net comes from the list, 7, and not from the request, 5.
  LoggerChoice c = list.select(0x42, 5, 0, 2, out);
  EXPECT_EQ(c.interface, 1);
  EXPECT_EQ(c.net, 7);
  EXPECT_EQ(lines(out), (Lines{"$I Selected Logger on other Net (#5->#7)",
                               "$I Logger #7:42 using Interface 1/2"}));
  out.clear();
  c = list.select(0x43, 5, 1, 2, out);
  EXPECT_EQ(c.interface, 1);
  // -1 tells the caller that no net is known for the logger; the line still names the requested
  // one, and the interface is the one passed in.
  EXPECT_EQ(c.net, -1);
  EXPECT_EQ(lines(out), Lines{"$I Logger #5:43 (not listed) using Interface 1/2"});
}

TEST(SignalBar, LevelsByTens) {
  struct Case {
    int value;
    const char* bar;
  };
  // The cases fit (value - 70) / 10 held between 1 and 10: 99 gives 2, 120 gives 5, 200 gives 13
  // and is cut to 10, and 0 still shows one mark.
  for (Case c :
       {Case{79, "[:.........] 79"}, Case{85, "[:.........] 85"}, Case{99, "[::........] 99"},
        Case{120, "[IIIII.....] 120"}, Case{200, "[IIIIIIIIII] 200"}, Case{0, "[:.........] 0"}})
    EXPECT_EQ(signal_bar(c.value), c.bar) << c.value;
}

TEST(DeviceList, BeaconReportsGiveEveryHelloWhileOn) {
  DeviceList list;
  ListReports out;
  feed(list, hello(0xF5, 0xA101, {0x90, 7, 'C', 'h', '.', '1', ' ', '2', '1'}), 1000, out);
  EXPECT_EQ(lines(out), (Lines{"$N #00A101"}));  // off: the list as it always was
  list.set_beacon_reports(true);
  // The first HELLO has already put the device and message id 7 in the list, so the next ones
  // bring neither $N nor $M, and the $Y lines stand out.
  out.clear();
  // Repeated message ids, texts and plain HELLOs: each beacon is one line, heard on slot 1.
  feed(list, hello(0xF5, 0xA101, {0x90, 7, 'C', 'h', '.', '1', ' ', '2', '1'}, 170, 1), 1001, out);
  feed(list, hello(0x00, 0xA101, text("Lab 'A': Bat 3.1V\x01")), 1001, out);
  feed(list, hello(0xF6, 0xA101, {0x80}), 1002, out);
  // E keeps 144, the 0x90 of the first HELLO, since the text and the 0xF6 do not change the
  // status. In T a quote or control character becomes a dot, so the quoted field stays in one
  // piece; $T passes the text on as it came.
  EXPECT_EQ(lines(out),
            (Lines{"$Y #:$00A101 N:$01 I:1 R:170 E:144 C:$F5 M:7 T:'Ch.1 21'",
                   "$T #00A101 Lab 'A': Bat 3.1V\x01",
                   "$Y #:$00A101 N:$01 I:0 R:200 E:144 C:$00 M:0 T:'Lab .A.: Bat 3.1V.'",
                   "$Y #:$00A101 N:$01 I:0 R:200 E:144 C:$F6 M:0 T:''"}));
  // Emptying the list (a new connection) ends them.
  list.clear();
  out.clear();
  // The device is unknown again and gets its $N, and there is no $Y, so whoever wants beacon lines
  // must turn them on again after a clear.
  feed(list, hello(0xF6, 0xA101, {0x80}), 1003, out);
  EXPECT_EQ(lines(out), (Lines{"$N #00A101"}));
}

}  // namespace
}  // namespace qlx
