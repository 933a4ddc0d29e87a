// "Parameters..." and the offline edit of a parameter file, on a scripted driver and host.
#include "workflows/param_transfer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/core/config.h"
#include "common/formats/d_node.h"
#include "common/formats/par_file.h"
#include "tests/fixtures/scripted_driver.h"
#include "tests/fixtures/scripted_host.h"
#include "workflows/remote_params.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
// Runs parameters_edit and remote_parameter_edit in a temporary directory. Each test plays the
// user through host.on_edit, which changes the offered set and returns 1 to accept it, then checks
// the return value, the driver's commands, the messages and the files left on disk. par_state()
// and config() are shared by the whole process, so SetUp refills them before each test. RemoteEdit
// builds on the same fixture, but takes the link away and edits a file in a directory of its own.
constexpr uint32_t SNO = 0x00A101;

class ParamTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qlx_params_XXXXXX";
    home = ::mkdtemp(tmpl);
    config().exe_dir = config().files_dir = home;
    config().data_dir = home + "/data";
    fs::create_directories(home + "/cache");
    fs::create_directories(config().data_dir);
    // Needs data_dir set first. par_files() walks data/00A101/par, and its iterator throws on a
    // missing directory, even in tests that store nothing.
    logger_dirs(SNO);
    load(dnode_make(SNO, 210, 2));
    // Serial and net give the "01:#00A101" of the expected texts. State 2 is what a good transfer
    // leaves; a failed one turns it into 1.
    host.st.current_serial = int(SNO);
    host.st.current_net = 1;
    host.st.device_state = 2;
    drv.set_link(0, 2, 1);
  }
  void TearDown() override { fs::remove_all(home); }

  // The set as an identify leaves it: image, parse, no change mask.
  static void load(const DNode& d) {
    ParState& ps = par_state();
    // Starts from an empty state, so nothing of an earlier test or load stays in the shared
    // object.
    ps = ParState();
    std::vector<uint8_t> img = par_image_make(d);
    std::memcpy(ps.device_image, img.data(), img.size());
    ps.image_len = int(img.size());
    ps.expected_sno = d.os.serno;
    // A failed ASSERT leaves only this function; the test that called it goes on.
    ASSERT_EQ(par_image_parse(ps), 0);
  }
  std::vector<std::string> par_files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(config().data_dir + "/00A101/par"))
      out.push_back(e.path().filename().string());
    // Directory order is unspecified, but tests use fixed indexes. A stamped name such as
    // 00A101_2024... sorts before 00A101_currentpar.qlp because digits come before letters, so
    // currentpar is files[1].
    std::sort(out.begin(), out.end());
    return out;
  }
  // Keeps only the parameter writes, so that other commands, such as those reading the history,
  // don't disturb the comparison. rfind with position 0 matches at the start only, which makes it
  // a prefix test.
  std::vector<std::string> writes() {
    std::vector<std::string> out;
    for (const std::string& c : drv.commands())
      if (c.rfind("params:", 0) == 0) out.push_back(c);
    return out;
  }

  std::string home;
  // Must stay above host, which is constructed with a reference to it; members are initialized in
  // the order of declaration.
  test::ScriptedDriver drv;
  test::ScriptedHost host{drv};
};

TEST_F(ParamTransfer, CancelAndNoChangesSendNothing) {
  // With no on_edit set, the dialog counts as cancelled. Accepting it unchanged is the other case:
  // it returns 0 and leaves a history line.
  EXPECT_EQ(parameters_edit(host, true), PARAMS_NOT_TRANSFERRED);
  host.on_edit = [](DNode&, RemoteFlags&) { return 1; };
  EXPECT_EQ(parameters_edit(host, true), 0);
  EXPECT_TRUE(host.has_line("Parameter Device #00A101: No Changes"));
  EXPECT_TRUE(writes().empty());
  EXPECT_TRUE(par_files().empty());
}

TEST_F(ParamTransfer, WritesTheChangedBlocksAndListsTheChanges) {
  host.on_edit = [](DNode& d, RemoteFlags&) {
    std::snprintf(d.user.loggername, sizeof d.user.loggername, "Lab");
    d.channel[1].alarm_hi = 50;  // block 6 (bytes 768 + 32 + 14)
    return 1;
  };
  drv.add_report("");  // nothing else in the history
  int mask = parameters_edit(host, true);
  EXPECT_EQ(mask, (1 << 1) | (1 << 6));
  // The block mask is sent in hexadecimal: (1 << 1) + (1 << 6) = 2 + 64 = 66 = 0x42. Both blocks
  // go out in one command.
  EXPECT_EQ(writes(), std::vector<std::string>{"params:42"});
  EXPECT_TRUE(host.has_line("Name: 'Logger 00A101' -> 'Lab'"));
  // Messages count channels from one, so channel[1] appears as Channel #2.
  EXPECT_TRUE(host.has_line("Channel #2 Alarm High: 40.000000 -> 50.000000"));
  EXPECT_TRUE(host.has_line("Parameter Transfer to Device 01:#00A101 OK"));
  ASSERT_EQ(host.waits.size(), 1u);
  EXPECT_EQ(host.waits[0].caption, "Transfer Parameter to Device 01:#00A101");
  // The written image is the new one, with a new cookie.
  ParState& ps = par_state();
  // Checked first because the memcmp below takes its length from written_image; a short write
  // would otherwise pass on its first bytes.
  ASSERT_EQ(drv.written_image.size(), size_t(ps.d_node.os.parsize));
  EXPECT_EQ(std::memcmp(drv.written_image.data(), ps.device_image, drv.written_image.size()), 0);
  std::vector<std::string> files = par_files();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1], "00A101_currentpar.qlp");
  EXPECT_EQ(host.st.device_state, 2);
  std::ifstream cache(home + "/cache/A101.tmp");
  std::string name;
  // The name is stored as a C string at the start of the cache file, so reading stops at the zero
  // byte and not at a line end.
  std::getline(cache, name, '\0');
  EXPECT_EQ(name, "Lab");
}

// Whoever hands the set over (the dialog, qlx_ctl, a script), a set the dialog's rules
// refuse is not built, not written and not stored.
TEST_F(ParamTransfer, SetBreakingARuleIsRefusedAndNothingWritten) {
  struct Case {
    uint32_t period_2sec, offset, alarm;
    const char* rule;
  };
  // The period counts steps of 2 s: 50000 steps are 100000 s, more than the 86400 s of a day. The
  // last two cases sit right on the limits: an offset equal to the period is already too large,
  // and an alarm period of 301 is one step above the period of 300.
  for (Case c :
       {Case{0, 0, 0, "Period must be >= 2 sec"}, Case{50000, 0, 0, "Period must be <= 24 hr"},
        Case{300, 300, 0, "Period Offset must be < Period"},
        Case{300, 0, 301, "Alarm Period must be 0 (= Off) or <= Period and >= 2 sec"}}) {
    SCOPED_TRACE(c.rule);
    DNode before = par_state().d_node;
    // Otherwise a refusal from the previous case could satisfy has_line.
    host.history.clear();
    host.on_edit = [c](DNode& d, RemoteFlags&) {
      d.user.periode_2sec = c.period_2sec;
      d.user.periode_offset = c.offset;
      d.user.periode_alarm = c.alarm;
      return 1;
    };
    EXPECT_EQ(parameters_edit(host, true), PARAMS_NOT_TRANSFERRED);
    EXPECT_TRUE(
        host.has_line(std::string("Error: Parameter Set of Device #00A101 refused: ") + c.rule));
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(par_files().empty());
    // The refused values must not reach the shared set either; the next case starts from it.
    EXPECT_EQ(par_state().d_node.user.periode_2sec, before.user.periode_2sec);
  }
}

TEST_F(ParamTransfer, RetriesUntilTheDeviceTakesIt) {
  host.on_edit = [](DNode& d, RemoteFlags&) {
    d.user.periode_2sec = 1800;
    return 1;
  };
  int attempts = 0;
  // Fails attempts 1 and 2 with -5 and accepts the third. Returning 0 leaves other commands to the
  // driver's normal result.
  drv.on_command = [&](test::ScriptedDriver&, const std::string& c) {
    if (c.rfind("params:", 0) != 0) return 0;
    return ++attempts <= 2 ? -5 : 1;
  };
  // One answer for each failure; the third attempt succeeds and asks nothing.
  host.answers = {ANSWER_RETRY, ANSWER_RETRY};
  parameters_edit(host, true);
  EXPECT_EQ(attempts, 3);
  ASSERT_EQ(host.questions.size(), 2u);
  EXPECT_EQ(host.questions[0].text, "Transfer failed! Retry?");
  EXPECT_EQ(host.questions[0].caption, "Transfer Parameters");
  EXPECT_EQ(host.questions[0].buttons, Buttons::RetryCancel);
  // Success is reported once, however many attempts it took.
  int ok = 0;
  for (const std::string& l : host.history) ok += l.find(" OK") != std::string::npos;
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(par_files().size(), 2u);  // one stamped file and currentpar
}

TEST_F(ParamTransfer, AFailureDropsTheNewFileAndAsksForAnIdentify) {
  host.on_edit = [](DNode& d, RemoteFlags&) {
    d.user.periode_2sec = 1800;
    return 1;
  };
  // Every command now fails, so only the Cancel answer ends the retries.
  drv.auto_result = -5;
  host.answers = {ANSWER_CANCEL};
  parameters_edit(host, true);
  EXPECT_TRUE(par_files().empty());
  // The expected texts stop at the bracket, which leaves the reason behind it open.
  EXPECT_TRUE(host.has_line("ERROR: Transfer failed ("));
  EXPECT_TRUE(host.has_line("ERROR: Transfer to Device 01:#00A101 failed ("));
  EXPECT_EQ(host.st.device_state, 1);
  EXPECT_EQ(host.beeps.back(), Beep::Stop);
}

TEST_F(ParamTransfer, TheDeviceIsFollowedToItsNewNet) {
  host.on_edit = [](DNode& d, RemoteFlags&) {
    d.user.rf_net = 5;
    return 1;
  };
  parameters_edit(host, true);
  // The host's current net must move too, or later commands would still address net 1, where the
  // device no longer listens.
  EXPECT_EQ(host.st.current_net, 5);
  EXPECT_EQ(host.nets_followed, std::vector<int>{5});
  ASSERT_FALSE(host.boxes.empty());
  EXPECT_EQ(host.boxes.back().text, "Device #00A101: Net changed: From 01 to 05");
}

// The offline edit of a parameter file named on the command line.
class RemoteEdit : public ParamTransfer {
 protected:
  void SetUp() override {
    // Goes first: it creates home and the directories that the lines below build on.
    ParamTransfer::SetUp();
    drv.set_link(-1, 0, 0);
    arg_dir = home + "/mail";
    fs::create_directories(arg_dir);
    DNode d = dnode_make(SNO, 210, 2);
    std::snprintf(d.gsm_etal.webhost, sizeof d.gsm_etal.webhost, "127.0.0.1");
    // Loaded again because par_file_save writes the shared set, and the one from the base SetUp
    // lacks the web host.
    load(d);
    arg = arg_dir + "/00A101_20240101120000.qlp";
    ASSERT_EQ(par_file_save(par_state(), arg), 0);
  }
  std::string beside(const char* name) const { return arg_dir + "/" + name; }
  // A missing file gives an empty vector, so a test fails on the comparison or size check.
  static std::vector<uint8_t> bytes(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }
  std::string arg_dir, arg;
};

TEST_F(RemoteEdit, SaveWithoutScriptLeavesThePendingChangeBesideTheFile) {
  host.on_edit = [](DNode& d, RemoteFlags& rf) {
    EXPECT_TRUE(rf.remote_mode);
    d.user.periode_2sec = 1800;
    return 1;
  };
  EXPECT_EQ(remote_parameter_edit(host, arg, SNO, 0), 1);
  std::vector<uint8_t> pending = bytes(beside("00A101_newpar.qlp"));
  // Also guards the access to pending[7] below.
  ASSERT_GT(pending.size(), 768u);
  EXPECT_EQ(pending[7] & 4, 4);  // new parameters included
  ASSERT_FALSE(host.boxes.empty());
  EXPECT_EQ(
      host.boxes.back().text.rfind("No Script found! New/Changed Parameters saved to Disk", 0), 0u);
  EXPECT_TRUE(drv.commands().empty());  // no device involved
}

TEST_F(RemoteEdit, ClearLoggerAloneSendsACommandFile) {
  host.on_edit = [](DNode&, RemoteFlags& rf) {
    rf.clear_logger_req = true;
    return 1;
  };
  // A clear request without changed parameters returns -1, while the saved change in the test
  // above returns 1.
  EXPECT_EQ(remote_parameter_edit(host, arg, SNO, 0), -1);
  EXPECT_EQ(bytes(beside("00A101_clear.cmd")), std::vector<uint8_t>{'*'});
  ASSERT_FALSE(host.boxes.empty());
  EXPECT_EQ(host.boxes.back().text, "No Script found!");
  EXPECT_FALSE(fs::exists(config().data_dir + "/00A101/par/00A101_cmd.qlp"));
  EXPECT_FALSE(fs::exists(beside("00A101_newpar.qlp")));

  // The next run finds the command and offers to keep it; unchecked, it goes.
  host.boxes.clear();
  host.on_edit = [](DNode&, RemoteFlags& rf) {
    EXPECT_TRUE(rf.pending_clear);
    rf.clear_logger_req = false;
    return 1;
  };
  remote_parameter_edit(host, arg, SNO, 0);
  // Looks at the first box because the notice comes before any message about the outcome. The
  // boxes were emptied above, so it belongs to this run.
  EXPECT_EQ(host.boxes.front().text, "Local Pending CLEAR Command for Logger #00A101");
  EXPECT_FALSE(fs::exists(beside("00A101_clear.cmd")));
}

// Dropping the pending changes removes the pending file, never the logger's stored set.
TEST_F(RemoteEdit, ClearPendingKeepsTheGivenSetUnlessItIsThePendingOne) {
  struct Case {
    bool arg_is_pending;
  } cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    std::string given = arg;
    // Copied anew in each pass, since the pass before removed it.
    fs::copy_file(arg, beside("00A101_newpar.qlp"), fs::copy_options::overwrite_existing);
    // Here the file being edited is itself the pending one and has to go; the original arg must
    // still survive.
    if (c.arg_is_pending) given = beside("00A101_newpar.qlp");
    host.on_edit = [](DNode&, RemoteFlags& rf) {
      EXPECT_TRUE(rf.pending_par);
      rf.clear_pending_req = true;
      return 1;
    };
    remote_parameter_edit(host, given, SNO, 0);
    EXPECT_FALSE(fs::exists(beside("00A101_newpar.qlp"))) << c.arg_is_pending;
    EXPECT_TRUE(fs::exists(arg)) << c.arg_is_pending;
  }
}

TEST_F(RemoteEdit, WrongFilesAreRefused) {
  // Accepts at once, so a refusal can't be mistaken for a cancelled dialog.
  host.on_edit = [](DNode&, RemoteFlags&) { return 1; };
  EXPECT_EQ(remote_parameter_edit(host, arg, 0x123456, 0), -1);
  EXPECT_EQ(host.boxes.back().text.rfind("Error: Open(1) '", 0), 0u);
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // edit opens the file.
  std::ofstream(beside("00A101_short.qlp")) << "too short";
  EXPECT_EQ(remote_parameter_edit(host, beside("00A101_short.qlp"), SNO, 0), -1);
  EXPECT_EQ(host.boxes.back().text.rfind("Error: '", 0), 0u);
  EXPECT_EQ(remote_parameter_edit(host, beside("missing.qlp"), SNO, 0), -1);
  EXPECT_EQ(host.boxes.back().text.rfind("Error: File Copy '", 0), 0u);
}

TEST(ScriptSettings, Usable) {
  EXPECT_TRUE(script_usable("cmd.php", 80));
  EXPECT_TRUE(script_usable("cmd.php", 65534));
  // The highest port accepted is 65534; 65535 is refused like 0, although it fits in 16 bits.
  EXPECT_FALSE(script_usable("cmd.php", 65535));
  EXPECT_FALSE(script_usable("cmd.php", 0));
  EXPECT_FALSE(script_usable("", 80));
}

}  // namespace
}  // namespace qlx
