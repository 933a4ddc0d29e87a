// Measure, synchronise, clear and the pictures on a scripted driver.
#include <filesystem>

#include "common/formats/readout_tokens.h"
#include "tests/unit/workflows/workflow_fixture.h"
#include "workflows/camera.h"
#include "workflows/clear_logger.h"
#include "workflows/measure.h"
#include "workflows/readout.h"
#include "workflows/synchronise.h"

namespace qlx::test {
namespace {

using namespace readout;

class ShortWorkflows : public WorkflowTest {};

TEST_F(ShortWorkflows, MeasureListsEveryValueInSlotOrder) {
  DNode node = dnode_make(SERIAL, 221, 3);
  // Channel 1 is marked cached with source channel 4, which the listing turns into "(Cached) Chan.
  // 4"; channel 0 stays as dnode_make left it and gives the plain temperature line.
  node.channel[1].action |= ACTION_CACHED;
  node.channel[1].src_index = 4;
  node.channel[2].physkan = 141;  // an addressed sensor with several channels
  node.channel[2].sno24 = 0xAB12;
  node.channel[2].src_index = 2;
  // The bounds for the battery line: the 3300 sent below, read as 3.3, lies midway between 3.0 and
  // 3.6, hence "50.0% used".
  node.os.koeffs[11] = 3.0;
  node.os.koeffs[12] = 3.6;
  use_set(node);
  drv.on_command = [](ScriptedDriver& d, const std::string& c) {
    // No 32-bit figures, only four 16-bit values, so the heading must count 4. The raw 2150 of
    // slot 0 is shown as 21.50.
    if (c == "m") d.measure = reply_of({}, {{0, 2150}, {1, -500}, {2, 7}, {SLOT_HK_BAT, 3300}});
    return 0;
  };
  memory(65536, 1000, 0);
  EXPECT_EQ(measure_device(host), 1);
  EXPECT_EQ(drv.commands(), std::vector<std::string>{"m"});
  EXPECT_EQ(host.waits.at(0).caption, "Measure Device 01:#00A101");
  // The last six lines are one blank, the heading and the four values; earlier history lines are
  // not looked at.
  std::vector<std::string> tail(host.history.end() - 6, host.history.end());
  EXPECT_EQ(tail[0], "");
  EXPECT_EQ(tail[1], "------ Measure Device #00A101 : 4 Value(s): ------");
  EXPECT_EQ(tail[2], "#1 21.50 oC     (Temperature)");
  // Only the end of the line is compared, so the value's own formatting is left open here.
  EXPECT_TRUE(tail[3].ends_with("     ((Cached) Chan. 4)")) << tail[3];
  EXPECT_TRUE(tail[4].ends_with("     (2W Counter (32 Bit) Adr. #AB12: Chan. 2)")) << tail[4];
  EXPECT_TRUE(tail[5].ends_with(" (Battery: 50.0% used)")) << tail[5];
  EXPECT_EQ(tail[5].rfind("HK-BAT ", 0), 0u) << tail[5];
}

// The memory figures of the identify outlive a measurement that does not carry them, so the
// next read-out still offers the new part of a wrapped memory; figures it carries replace them.
TEST_F(ShortWorkflows, MeasureKeepsTheMemoryFiguresForTheReadout) {
  use_set(dnode_make(SERIAL, 221, 1));
  struct Case {
    std::vector<std::pair<int, uint32_t>> figures;
    int64_t T, U, R;
  } cases[] = {{{}, 65536, 70000, 10000},
               {{{SLOT_HK_MAX_MEM, 65536}, {SLOT_HK_SAPOS_MEM, 71000}, {SLOT_HK_READ_MEM, 10000}},
                65536,
                71000,
                10000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.U);
    // Seeded anew for each case, because the second case's reply overwrites the used figure with
    // 71000 and the state is shared by the whole process.
    memory(65536, 70000, 10000);
    drv.on_command = [&](ScriptedDriver& d, const std::string& cmd) {
      // The first case sends no memory figures at all, so the seeded 70000 and 10000 must survive
      // the measurement.
      if (cmd == "m") d.measure = reply_of(c.figures, {{0, 2150}});
      return 0;
    };
    EXPECT_EQ(measure_device(host), 1);
    const IdentifyValues& iv = identify_values();
    EXPECT_EQ(iv.max_mem.value, c.T);
    EXPECT_EQ(iv.sapos_mem.value, c.U);
    EXPECT_TRUE(iv.read_mem.present);
    UploadChoice u = upload_choice();
    // The incremental part is what was written since the last read: 70000 - 10000 = 60000 bytes in
    // the first case, 71000 - 10000 = 61000 in the second.
    EXPECT_NE(u.question.find("Incremental: " + std::to_string(c.U - c.R) + " Bytes"),
              std::string::npos)
        << u.question;
    // More has been written than the memory holds, so a full read starts at the oldest byte still
    // there: 70000 - 65536 = 4464, or 71000 - 65536 = 5464.
    EXPECT_EQ(u.full_start, c.U - c.T);
  }
}

TEST_F(ShortWorkflows, MeasureFailure) {
  // With no on_command handler set, the driver's automatic result answers the command; the
  // workflow turns this -10 into -1.
  drv.auto_result = -10;
  EXPECT_EQ(measure_device(host), -1);
  EXPECT_EQ(host.st.last_error, LAST_ERROR_MEASURE);
  // rfind from position 0 finds a prefix only, so the reason inside the brackets is not fixed by
  // this test.
  EXPECT_EQ(host.history.back().rfind("ERROR: Measure #00A101 failed (", 0), 0u);
  EXPECT_EQ(host.beeps, std::vector<Beep>{Beep::Stop});
}

TEST_F(ShortWorkflows, SynchroniseSendsTheServerBalance) {
  struct Case {
    uint32_t gsm_typ;
    int result;
    const char* command;
    bool balance_line;
    const char* last;
  } cases[] = {
      {1, 1, "t -2 30", true, "Synchronise Device #00A101 OK"},
      {0, 1, "t -2 0", false, "Synchronise Device #00A101 OK"},
      {0, -10, "t -2 0", false, "ERROR: Synchronise Device #00A101 failed ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Resets the parameter set, the identify values and the link between cases, but not what the
    // driver and host have recorded; calls and history are therefore cleared by hand.
    SetUp();
    drv.clear_calls();
    host.history.clear();
    DNode node = dnode_make(SERIAL, 210, 1);
    node.os.gsm_typ = c.gsm_typ;
    // The mode and the offset of 30 are the same in every case. Only gsm_typ differs, and with 0
    // the offset is ignored: the command ends in 0 and the balance line is missing.
    node.gsm_etal.gsm_mode = 1;
    node.gsm_etal.gmt_offset1 = 30;
    use_set(node);
    drv.auto_result = c.result;
    synchronise_device(host);
    EXPECT_EQ(drv.commands(), std::vector<std::string>{c.command});
    EXPECT_EQ(host.has_line("(Server Balance: 30 secs)"), c.balance_line);
    EXPECT_EQ(host.history.back().rfind(c.last, 0), 0u) << host.history.back();
    // The waits are not cleared between cases, so the newest entry is the one that belongs to this
    // run.
    EXPECT_EQ(host.waits.back().mode, TRANSFER_NO_PROGRESS);
  }
  // Holds because the failing case comes last in the table.
  EXPECT_EQ(host.st.last_error, LAST_ERROR_SYNCHRONISE);
}

TEST_F(ShortWorkflows, ClearAsksTwiceAndSendsOnlyAfterBoth) {
  DNode node = dnode_make(SERIAL, 210, 1);
  std::strcpy(node.user.loggername, "Cold Store");
  use_set(node);
  memory(65536, 1000, 800);
  // The first question is accepted and the second refused, which shows that one OK alone sends
  // nothing to the driver.
  host.answers = {ANSWER_OK, ANSWER_CANCEL};
  EXPECT_EQ(clear_logger(host), 0);
  EXPECT_TRUE(drv.commands().empty());
  // Stronger than the check before it: the driver saw no call of any kind, not just no command.
  EXPECT_TRUE(drv.calls().empty());
  EXPECT_EQ(host.history.back(), "Clear Canceled!");
  ASSERT_EQ(host.questions.size(), 2u);
  EXPECT_EQ(host.questions[0].caption, "Clear Device (1/2)");
  EXPECT_EQ(host.questions[1].caption, "Clear Device (2/2)");
  EXPECT_EQ(host.questions[1].text,
            "Sure to Clear Logger #00A101?\nLogger name: 'Cold Store'\nAll Data will be lost.\nOK "
            "to continue Clear?");
  EXPECT_EQ(host.questions[1].icon, MsgLevel::Warning);
  // Checked before the second run, so the single 500 pause belongs to the cancelled one.
  EXPECT_EQ(host.pauses, std::vector<int>{500});

  host.answers = {ANSWER_OK, ANSWER_OK};
  EXPECT_EQ(clear_logger(host), 1);
  EXPECT_EQ(drv.commands(), std::vector<std::string>{"z"});
  EXPECT_EQ(host.history.back(), "Logger #00A101 Cleared OK");
  // A successful clear also resets the remembered figures, here from 800 read and 1000 used, so
  // that a later read-out does not count data that is gone.
  EXPECT_EQ(identify_values().read_mem.value, 0);
  EXPECT_EQ(identify_values().sapos_mem.value, 0);
}

TEST_F(ShortWorkflows, PictureNamesAndCommands) {
  EXPECT_EQ(picture_file_name("cam_5000_192.168.1.7_", "20240101120000"),
            "cam_5000_192_168_1_7_20240101120000.jpg");
  // Each dot and slash becomes an underscore, so the eight characters "../../x/" turn into
  // "______x_" and cannot lead out of the pictures folder.
  EXPECT_EQ(picture_file_name("../../x/", "1"), "______x_1.jpg");
  // A quality of 0 leaves the -q option out altogether; 85 appends it at the end.
  EXPECT_EQ(picture_command(0), "Xraspistill -o /home/pi/Pictures/image.jpg -t 2000 -drc high -n");
  EXPECT_EQ(picture_command(85),
            "Xraspistill -o /home/pi/Pictures/image.jpg -t 2000 -drc high -n -q 85");
}

TEST_F(ShortWorkflows, PictureFetchIsCheckedAndAStubIsRemoved) {
  drv.tag = "cam_5000_127.0.0.1_";
  // "OK:" is the driver's fetch flag, whatever the result.
  struct Case {
    // A picture is shown only when the result is 1, the fetch flag is set and the file is not
    // empty. The first case meets all three and each other case breaks exactly one of them.
    int result;
    int bytes;
    bool write_ok;
    bool shown;
    const char* line;
  } cases[] = {{1, 4096, true, true, "Upload: Res:1, OK:1 Size:4096"},
               {-10, 1000, true, false, "Upload: Res:-10, OK:1 Size:1000"},
               {1, 2048, false, false, "Upload: Res:1, OK:0 Size:2048"},
               {1, 0, true, false, "Upload: Res:1, OK:1 Size:0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    host.pictures.clear();
    host.boxes.clear();
    drv.clear_calls();
    // Starts each case without the folder, so the file count below covers this fetch alone. The
    // fetch has to make the folder again even when it fails, since directory_iterator throws on a
    // missing one.
    std::filesystem::remove_all(home.data + "/pictures");
    drv.on_command = [&](ScriptedDriver& d, const std::string& cmd) {
      // Only the "G" command delivers a file; any other command just succeeds.
      if (cmd[0] != 'G') return 1;
      // The driver has the file before the command runs.
      EXPECT_NE(d.fetch_file(), nullptr);
      d.receive(std::vector<uint8_t>(size_t(c.bytes), 0xD8));
      d.set_fetch_ok(c.write_ok);
      return c.result;
    };
    drv.set_link(0, 1, 2);
    host.history.clear();
    int r = fetch_last_picture(host);
    EXPECT_EQ(r, c.shown ? 1 : -1);
    EXPECT_TRUE(host.has_line(c.line));
    // The fetch is opened before the command and closed after it in every case, also when the
    // command returns -10.
    EXPECT_EQ(drv.calls(), (std::vector<std::string>{
                               "fetch_begin", "cmd:G/home/pi/Pictures/image.jpg", "fetch_end"}));
    std::vector<std::string> files;
    for (auto& e : std::filesystem::directory_iterator(home.data + "/pictures"))
      files.push_back(e.path().string());
    // After a failure the folder must be empty: the partial 1000 bytes of the second case are
    // removed as well as the empty file of the last.
    EXPECT_EQ(files.size(), c.shown ? 1u : 0u);
    EXPECT_EQ(host.pictures.size(), c.shown ? 1u : 0u);
    if (c.shown) {
      EXPECT_EQ(host.pictures[0], files[0]);
      // The dots of the driver's tag have become underscores; the rest of the name is left open
      // because it changes from run to run.
      EXPECT_EQ(files[0].find(home.data + "/pictures/cam_5000_127_0_0_1_"), 0u);
      EXPECT_EQ(std::filesystem::file_size(files[0]), size_t(c.bytes));
    } else {
      ASSERT_EQ(host.boxes.size(), 1u);
      EXPECT_EQ(host.boxes[0].text, "Picture Upload failed!");
    }
  }
}

// Keeps the link from SetUp, which take_picture turns down with a message box before any command
// is sent.
TEST_F(ShortWorkflows, TakePictureNeedsACamera) {
  EXPECT_EQ(take_picture(host), -1);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "Unknown Interface Type (0)");
  EXPECT_TRUE(drv.commands().empty());
}

}  // namespace
}  // namespace qlx::test
