/*
 * Follows a scan through the "$T" replies of a device until scan_state leaves 0, going to 1 when
 * the scan is complete or to -1 with a text in scan_error. One kind of scan collects numbered
 * records and is closed by "$X"; the other lists sensors first and then takes a detail line for
 * each. Replies count only if their serial is the selected one, which the base fixture sets to
 * 0xABCD.
 */
#include "interpreter_fixture.h"

using namespace qlx;

class ScanTest : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    // Has to follow the base SetUp, which creates the state that is reset here.
    scan_reset(cs->scan);
  }
  void lines(std::initializer_list<const char*> ls) {
    for (const char* l : ls) feed(l);
  }
};

TEST_F(ScanTest, TwoWireRecordsComplete) {
  lines({"$T #00ABCD $A #0:1 2 3 4 5 6 7 8", "$T #00ABCD $A #1:9 10 11 12 13 14 15 -16",
         "$T #00ABCD $S2", "$T #00ABCD $M #0: I:12 T:34", "$T #00ABCD $M #1: I:56 T:-78"});
  // Both records are whole by now, yet the scan still waits for the closing "$X".
  EXPECT_EQ(cs->scan.scan_state, 0);
  feed("$T #00ABCD $X");
  EXPECT_EQ(cs->scan.scan_state, 1);
  const ScanRecord& r1 = cs->scan.records[1];
  EXPECT_TRUE(r1.as_a);
  EXPECT_TRUE(r1.as_m);
  EXPECT_EQ(r1.values[7], -16);
  EXPECT_EQ(r1.i_value, 56);
  EXPECT_EQ(r1.t_value, -78);
  EXPECT_EQ(cs->scan.records_total, 2);
  // Every reply is still shown with "- ".
  EXPECT_EQ(shown().size(), 6u);
}

TEST_F(ScanTest, IncompleteAndErrorReplies) {
  // The first case announces three records after one has arrived, the second closes without the
  // "$M" part, and the last reports two sensors after a single address.
  struct Case {
    std::vector<const char*> lines;
    const char* error;
  } cases[] = {
      {{"$T #00ABCD $A #0:1 2 3 4 5 6 7 8", "$T #00ABCD $S3"}, "Incomplete Data, Retry!"},
      {{"$T #00ABCD $A #0:1 2 3 4 5 6 7 8", "$T #00ABCD $S1", "$T #00ABCD $X"},
       "Incomplete Data, Retry!"},
      {{"$T #00ABCD $E:Bus shorted"}, "Bus shorted"},
      {{"$T #00ABCD $Q what"}, "$Q what"},
      {{"$T #00ABCD $T2 Adr:$1A2B", "$T #00ABCD $T3 2"}, "Incomplete Data (Scan), Retry!"},
  };
  for (const Case& c : cases) {
    // A scan that has failed takes no further replies, so each case needs a fresh one.
    scan_reset(cs->scan);
    side.beeps.clear();
    for (const char* l : c.lines) feed(l);
    EXPECT_EQ(cs->scan.scan_state, -1) << c.lines.back();
    EXPECT_STREQ(cs->scan.scan_error, c.error) << c.lines.back();
    EXPECT_EQ(side.beeps.back(), Beep::Stop) << c.lines.back();
  }
}

TEST_F(ScanTest, RecordOutOfOrderIsSkipped) {
  feed("$T #00ABCD $A #1:1 2 3 4 5 6 7 8");
  EXPECT_EQ(cs->scan.records_received, 0);
}

TEST_F(ScanTest, ForeignOrLateRepliesAreOnlyShown) {
  feed("$T #000001 $A #0:1 2 3 4 5 6 7 8");  // another device
  feed("$T #00ABCD just text");              // no '$' at position 8
  EXPECT_EQ(cs->scan.records_received, 0);
  cs->scan.scan_state = 1;  // no scan waiting
  feed("$T #00ABCD $A #0:1 2 3 4 5 6 7 8");
  EXPECT_EQ(cs->scan.records_received, 0);
  EXPECT_EQ(shown().size(), 3u);
}

TEST_F(ScanTest, SensorScanWithDetails) {
  lines({"$T #00ABCD $T1 start", "$T #00ABCD $T2 Adr:$1A2B", "$T #00ABCD $T2 Adr:$0C0D",
         "$T #00ABCD $T3 2", "$T #00ABCD $T4"});
  EXPECT_EQ(cs->scan.sensors_stored, 2);
  EXPECT_EQ(cs->scan.sensors_expected, 2);
  EXPECT_TRUE(cs->scan.scan_seen);
  // The value that stands until the detail line of this sensor arrives.
  EXPECT_EQ(cs->scan.sensors[1].value_b, -99999);
  // K goes to value_a and P to value_b. The 32 hex digits at the end make 16 code bytes.
  feed("$T #00ABCD $T5 #0 A$1A2B K12 P345'Probe one' 0102030405060708090A0B0C0D0E0F10");
  // The second sensor still lacks its details, so the scan goes on.
  EXPECT_EQ(cs->scan.scan_state, 0);
  const ScannedSensor& s0 = cs->scan.sensors[0];
  EXPECT_EQ(s0.value_a, 12);
  EXPECT_EQ(s0.value_b, 345);
  EXPECT_STREQ(s0.name, "Probe one");
  EXPECT_EQ(s0.code_count, 16);
  EXPECT_EQ(s0.code[15], 0x10);
  feed("$T #00ABCD $T5 #1 A$0C0D K-1 P7");
  EXPECT_EQ(cs->scan.scan_state, 1);
  EXPECT_EQ(cs->scan.sensors[1].value_a, -1);
  EXPECT_EQ(cs->scan.sensors[1].code_count, 0);
}

TEST_F(ScanTest, SensorDetailForWrongIdFails) {
  // Sensor 0 was listed as $1A2B, so details for $FFFF under the same number end the scan with an
  // error.
  lines({"$T #00ABCD $T2 Adr:$1A2B", "$T #00ABCD $T5 #0 A$FFFF K1 P2"});
  EXPECT_EQ(cs->scan.scan_state, -1);
  scan_reset(cs->scan);
  feed("$T #00ABCD $T2 Adr:$0");  // id out of range
  EXPECT_EQ(cs->scan.scan_state, -1);
}
