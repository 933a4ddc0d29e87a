/*
 * Checks how interpret_report turns reports into shown lines, status fields, beeps, message boxes
 * and file writes. Text lines come first, then the "$*" frames that fill the shared buffers, and
 * last the frames whose data goes to a file. A test works on one ClientState throughout, so later
 * feeds build on earlier ones, and the output is drained wherever whole lists are compared.
 * FileFrames adds a temporary file, which the tests attach to the state themselves.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "interpreter_fixture.h"

using namespace qlx;

TEST_F(InterpreterTest, TextLinesShownAsTheyShouldBe) {
  // An empty list means that nothing is shown for the line. Unknown letters, as in "$Q odd", come
  // through unchanged.
  struct Case {
    const char* line;
    std::vector<std::string> shown;
  } cases[] = {
      {"$R1 0", {}},
      {"$R-1 0", {}},
      {"$R-7 1200", {"$R-7 1200"}},
      {"$E Interface 0: No Connection", {"#*** ERROR: Interface 0: No Connection"}},
      {"$W System Result:3", {"#*** Warning: System Result:3"}},
      {"$P1 hello there", {"Dongle 1: hello there"}},
      {"$M #00ABCD", {"# #00ABCD <Measure>"}},
      {"$N #00ABCD", {"# #00ABCD <New Logger>"}},
      {"$J Server ready", {"#Info:  Server ready"}},
      {"$I Init 2 Interfaces OK", {"Info:  Init 2 Interfaces OK"}},
      {"$T #00ABCD hi", {"- #00ABCD hi"}},
      {"$C50 140", {}},
      {"$>", {}},
      {"plain text", {"plain text"}},
      {"$", {"$"}},
      {"$Q odd", {"$Q odd"}},
  };
  for (const Case& c : cases) {
    feed(c.line);
    EXPECT_EQ(shown(), c.shown) << c.line;
  }
}

TEST_F(InterpreterTest, StatusWords) {
  feed("$R-7 1200");
  EXPECT_EQ(cs->status.last_result, -7);
  // The preset makes a skipped update visible: a progress of 0 leaves 33 standing, while 60
  // replaces it. In the same way "$C60", which has no second number, leaves the signal at 140.
  cs->status.progress = 33;
  feed("$C0 140");
  EXPECT_EQ(cs->status.progress, 33);
  EXPECT_EQ(cs->status.signal, 140);
  feed("$C60");
  EXPECT_EQ(cs->status.progress, 60);
  EXPECT_EQ(cs->status.signal, 140);
  feed("$B0 99");
  EXPECT_EQ(cs->status.echo_rate, 0);
  EXPECT_EQ(cs->status.signal, 99);
  feed("$B1234 0");
  EXPECT_EQ(cs->status.echo_rate, 1234);
  // Both fields start nonzero so that the clearing done by "$>" can be seen.
  cs->link.link_status = 1;
  cs->link.watchdog = 50;
  feed("$>");
  EXPECT_EQ(cs->link.link_status, 0);
  EXPECT_EQ(cs->link.watchdog, 0);
}

TEST_F(InterpreterTest, BeepsAndErrorKinds) {
  feed("$E boom");
  feed("$I info");
  feed("$N #000001");
  ASSERT_EQ(side.beeps.size(), 3u);
  EXPECT_EQ(side.beeps[0], Beep::Stop);
  EXPECT_EQ(side.beeps[1], Beep::Info);
  EXPECT_EQ(side.beeps[2], Beep::Default);
}

TEST_F(InterpreterTest, NewLoggerLowersThePollCountdown) {
  int calls = 0;
  // The test counts the hook calls and does not look at a countdown: one "$N" line has to give one
  // call.
  cs->hooks.new_logger = [&] { calls++; };
  feed("$N #000001");
  EXPECT_EQ(calls, 1);
}

TEST_F(InterpreterTest, DriverIdentification) {
  // The numbers after "$X" are the driver type, a code and the serial. A negative code adds an
  // error line and a beep; the serial is padded to six hex digits, $12AB becoming #0012AB, and
  // gets no line when it is 0.
  struct Case {
    const char* line;
    int type;
    bool camera;
    std::vector<std::string> shown;
    bool error_beep;
  } cases[] = {
      {"$X210 0 $12AB",
       210,
       true,
       {"#TCP: HV6-CAM(Driver:210)", "#Driver Serial No.: #0012AB"},
       false},
      {"$X200 0 0", 200, false, {"#TCP: HV6(Driver:200)"}, false},
      {"$X110 0 $1",
       110,
       false,
       {"#TCP: GPRS-Server(Driver:110)", "#Driver Serial No.: #000001"},
       false},
      {"$X200 -1 0", 200, false, {"#TCP: HV6(Driver:200)", "#ERROR: Driver Busy!"}, true},
      {"$X77 -3 0", 77, false, {"#Unknown Driver: 77 -3", "#ERROR: Code -3"}, true},
  };
  for (const Case& c : cases) {
    side.beeps.clear();
    // Set again in each round, so that the 0 checked below comes from this line and not from the
    // case before.
    cs->link.link_status = 1;
    feed(c.line);
    EXPECT_EQ(cs->link.driver_type, c.type) << c.line;
    EXPECT_EQ(cs->status.camera_interface, c.camera) << c.line;
    EXPECT_EQ(shown(), c.shown) << c.line;
    EXPECT_EQ(cs->link.link_status, 0) << c.line;
    EXPECT_EQ(!side.beeps.empty(), c.error_beep) << c.line;
  }
}

TEST_F(InterpreterTest, InterfaceList) {
  cs->status.interfaces_shown = 2;
  feed("$F*:0");
  EXPECT_EQ(shown(), std::vector<std::string>{"#ERROR: No Wireless USB-Dongle found!"});
  EXPECT_EQ(cs->status.interfaces_shown, -97);
  feed("$F*:2");
  EXPECT_EQ(cs->status.dongle_count, 2);
  // The two hex digits of V are shown as major and minor version, $20 as V2.0 and $21 as V2.1.
  // Only the second dongle, with R:0 and X:0, brings a warning.
  feed("$F0 N:'Wireless Dongle' T:3 #:$1234 V:$20 F:433 E:0 R:5 X:7");
  feed("$F1 N:'Kestrion Dongle' T:2 #:$ABCDE V:$21 F:905 E:0 R:0 X:0");
  EXPECT_EQ(cs->status.dongle_serials[0], 0x1234u);
  EXPECT_EQ(cs->status.dongle_serials[1], 0xABCDEu);
  std::vector<std::string> want = {
      "#Found 2 Wireless USB-Dongle(s):", "#Dongle 0: #1234 (433 MHz) V2.0 'Wireless Dongle'",
      "#Dongle 1: #ABCDE (905 MHz) V2.1 'Kestrion Dongle'", "#*** Warning: Interface 1 not OK"};
  EXPECT_EQ(shown(), want);
  // One beep in the whole test, although both an error line and a warning line were shown.
  EXPECT_EQ(side.beeps.size(), 1u);
}

TEST_F(InterpreterTest, DeviceListMirror) {
  // A count above the limit is cut to 249 instead of being refused.
  feed("$H*:300");
  EXPECT_EQ(cs->devices.listed_count, 249);
  EXPECT_EQ(cs->devices.list_changed, LIST_COUNT_CHANGED);
  feed("$H*:2");
  // The flag is cleared and an old name planted, so that the effects of the next line stand out: a
  // new serial drops the name and asks for a rebuild.
  cs->devices.list_changed = 0;
  std::strcpy(cs->devices.entries[0].name, "old");
  cs->devices.entries[0].name_loaded = true;
  // The numbers in R are signals by interface. The largest wins and its position is the interface,
  // so '120 0 200' gives signal 200 on interface 2.
  feed("$H0 N:$01 #:$00ABCD 5 R:'120 0 200' A:1 E:144");
  // A reference, so the checks further down read the entry as later lines have changed it.
  const ListedDevice& d = cs->devices.entries[0];
  EXPECT_EQ(d.net, 1);
  EXPECT_EQ(d.serial, 0xABCDu);
  EXPECT_EQ(d.age, 5);
  EXPECT_EQ(d.best_signal, 200);
  EXPECT_EQ(d.best_interface, 2);
  EXPECT_EQ(d.addressed_interface, 1);
  EXPECT_EQ(d.hello_status, 144);
  EXPECT_FALSE(d.name_loaded);
  EXPECT_STREQ(d.name, "");
  EXPECT_EQ(cs->devices.list_changed, LIST_REBUILD);
  EXPECT_FALSE(cs->devices.list_complete);
  // The same serial again keeps the window's name.
  cs->devices.list_changed = 0;
  std::strcpy(cs->devices.entries[0].name, "kept");
  // With all signals at 0 there is no best interface, which is stored as -1.
  feed("$H0 N:$01 #:$00ABCD 6 R:'0 0' A:-1 E:0");
  EXPECT_STREQ(d.name, "kept");
  EXPECT_EQ(d.best_interface, -1);
  EXPECT_EQ(cs->devices.list_changed, 0);
  // Two entries were announced, so index 1 is the last one and its arrival completes the list.
  feed("$H1 N:$02 #:$000002 0 R:'90' A:0 E:0");
  EXPECT_TRUE(cs->devices.list_complete);
  feed("$H250 N:$02 #:$000003 0 R:'90' A:0 E:0");  // out of range: ignored
  EXPECT_TRUE(shown().empty());
  cs->devices.list_complete = false;
  // An empty list is complete at once, as no entry line will follow to complete it.
  feed("$H*:0");
  EXPECT_TRUE(cs->devices.list_complete);
}

TEST_F(InterpreterTest, DeviceDataFrames) {
  SharedBuffers& b = cs->buffers;
  std::vector<uint8_t> ident30(30, 7), ident31(31, 9);
  // An identification of 30 bytes is ignored and one of 31 is taken.
  feed(frame('I', ident30));
  EXPECT_EQ(b.ident_length, 0);
  feed(frame('I', ident31));
  EXPECT_EQ(b.ident_length, 31);
  EXPECT_EQ(b.ident[30], 9);

  // par_image begins at device address 2048, so address 2148 lands at index 100.
  feed(frame('C', {1, 2, 3}, 2048 + 100));
  EXPECT_EQ(b.par_image[100], 1);
  EXPECT_EQ(b.par_image[102], 3);
  feed(frame('C', std::vector<uint8_t>(8, 5), 5120));  // would end at 5128: refused
  EXPECT_EQ(b.par_image[5120 - 2048], 0);
  // One below the first address held in par_image, which would give index -1.
  feed(frame('C', {4}, 2047));
  // In 32 bits 0xFFFFFFF8 + 16 comes out as 8, which a test of the end address alone would let
  // through.
  feed(frame('C', std::vector<uint8_t>(16, 4), 0xFFFFFFF8));  // the end would wrap round
  EXPECT_EQ(b.par_image[0], 0);
  // Seven bytes from 5120 fill up to 5126, one byte fewer than the refused chunk above.
  feed(frame('C', std::vector<uint8_t>(7, 6), 5120));
  EXPECT_EQ(b.par_image[5126 - 2048], 6);

  feed(frame('M', {1, 2, 3, 4}, 0x1234));
  EXPECT_EQ(b.measure_length, 4);
  // The "N" frames append to what the "M" frame began: 4 + 240 + 240 = 484, so only 28 bytes of
  // the third one fit into the 512.
  feed(frame('N', std::vector<uint8_t>(240, 8), 0));
  feed(frame('N', std::vector<uint8_t>(240, 9), 0));
  feed(frame('N', std::vector<uint8_t>(240, 10), 0));
  EXPECT_EQ(b.measure_length, 512);  // the rest is dropped
  EXPECT_EQ(b.measure[511], 10);

  std::vector<uint8_t> scan(128);
  for (int i = 0; i < 128; i++) scan[size_t(i)] = uint8_t(i + 2);
  feed(frame('S', scan));
  EXPECT_EQ(b.band_scan[127], 129);

  feed(frame('Z', {1, 2, 3}));
  // An unknown frame type is shown with its whole size, 4 header bytes and 3 data bytes.
  EXPECT_EQ(shown(), std::vector<std::string>{"$*Z(7)..."});
  feed(frame('U', {1, 2}, 0));  // no read-out file: ignored
  feed("$*");                   // truncated frame
  EXPECT_TRUE(shown().empty());
}

class FileFrames : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    file = std::tmpfile();
    ASSERT_NE(file, nullptr);
  }
  void TearDown() override {
    // The state may still hold this pointer, so no frame may be fed once the file is closed.
    std::fclose(file);
    InterpreterTest::TearDown();
  }
  // Flushing and rewinding are needed to switch the stream from writing to reading. The position
  // ends up at the end of the file.
  std::string contents() {
    std::fflush(file);
    std::rewind(file);
    std::string s;
    int c;
    while ((c = std::fgetc(file)) != EOF) s += char(c);
    return s;
  }
  std::FILE* file = nullptr;
};

TEST_F(FileFrames, ReadOutWritesInOrderAndStopsOnAGap) {
  cs->status.upload_file = file;
  cs->status.upload_address = 0x100;
  feed(frame('U', {'a', 'b'}, 0x100));
  feed(frame('U', {'c'}, 0x102));
  EXPECT_EQ(cs->status.bytes_received, 3);
  EXPECT_EQ(cs->status.upload_address, 0x103);
  // One chunk ahead: canceled, one message with both addresses, later frames dropped.
  feed(frame('U', {'x'}, 0x183));
  feed(frame('U', {'y'}, 0x184));
  EXPECT_EQ(cancels, 1);
  ASSERT_EQ(side.boxes.size(), 1u);
  EXPECT_EQ(side.boxes[0].level, MsgLevel::Error);
  // The addresses appear in decimal: 0x103 is 259 and 0x183 is 387.
  EXPECT_EQ(side.boxes[0].text, "Upload: Expected/Received Adr: 259/387!");
  EXPECT_EQ(contents(), "abc");
}

TEST_F(FileFrames, PictureFetch) {
  feed(frame('G', {'n', 'o'}));  // not active: ignored
  cs->status.fetch_file = file;
  cs->status.fetch_active = true;
  std::vector<uint8_t> data(240, 'j');
  // A line feed within the data has to reach the file like any other byte.
  data[5] = '\n';
  feed(frame('G', data));
  feed(frame('G', {'!'}));
  // 240 + 1; the two bytes sent before the fetch became active would have made it 243.
  EXPECT_EQ(cs->status.fetch_count, 241);
  EXPECT_EQ(cs->status.bytes_received, 241);
  EXPECT_EQ(contents().size(), 241u);
}

TEST_F(FileFrames, PictureWriteFailureCancels) {
  // The Linux device /dev/full can be opened, but a write to it fails as on a full disk.
  std::FILE* ro = std::fopen("/dev/full", "wb");
  if (!ro) GTEST_SKIP() << "no /dev/full";
  // Without a buffer the failure shows up in the write itself and not later, at the flush or
  // close.
  std::setvbuf(ro, nullptr, _IONBF, 0);
  cs->status.fetch_file = ro;
  cs->status.fetch_active = true;
  feed(frame('G', {'x'}));
  std::fclose(ro);
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(cs->status.fetch_active);
  ASSERT_EQ(side.boxes.size(), 1u);
  EXPECT_EQ(side.boxes[0].text, "File Upload");
}
