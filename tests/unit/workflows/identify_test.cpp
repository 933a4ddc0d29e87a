// The identify workflow on a scripted driver: files, report, device state.
#include "workflows/identify.h"

#include <filesystem>

#include "common/core/time98.h"
#include "common/formats/readout_tokens.h"
#include "tests/unit/workflows/workflow_fixture.h"

namespace qlx::test {
namespace {

using namespace readout;

// Runs identify_device() on a scripted driver that answers the command "i" with a reply and a
// parameter image, then checks the archived files, the report and the state left in the host.
// give_device() installs such an answer from the fixture's node; a test may wrap or replace it to
// damage the reply or leave values out. A successful identify leaves device_state at 2, a failed
// one at 1, and workflow_busy has to be false after either.
class Identify : public WorkflowTest {
 protected:
  DNode node = dnode_make(SERIAL, 210, 3);
  void give_device(uint32_t cookie = 0x1A2B3C4D) {
    node.user.cookie = cookie;
    std::strcpy(node.user.loggername, "Office Climate");
    // The image is made here and copied into the handler, so changes to node have to come before
    // the call to give_device().
    std::vector<uint8_t> image = par_image_make(node);
    drv.on_command = [this, image, cookie](ScriptedDriver& d, const std::string& c) {
      if (c != "i") return 0;
      d.ident = reply_of({{SLOT_HK_MAX_MEM, 65536},
                          {SLOT_HK_SAPOS_MEM, 1000},
                          {SLOT_HK_READ_MEM, 500},
                          {SLOT_HK_COOKIE, cookie},
                          {SLOT_HK_RTC, 400000000}},
                         {{SLOT_HK_TYP_SW, (210 << 8) | 0x23}, {SLOT_HK_WAKE, 30}});
      d.par = image;
      // Brings the parameter block to 3080 bytes, with FF behind the image.
      d.par.resize(3080, 0xFF);
      return 1;
    };
  }
  std::string par_dir() const {
    char b[32];
    // Gives "/00A101/par/"; the slash at the end lets callers append a file name directly.
    std::snprintf(b, sizeof b, "/%06X/par/", SERIAL);
    return home.data + b;
  }
};

TEST_F(Identify, ArchivesTheSetAndReports) {
  give_device();
  EXPECT_EQ(identify_device(host), 1);
  EXPECT_EQ(drv.commands(), (std::vector<std::string>{"i"}));
  EXPECT_EQ(host.history.front(), "Identify Device 01:#00A101");
  EXPECT_EQ(host.waits.at(0).caption, "Identify Device 01:#00A101");
  char stamp[24];
  // The set's cookie is formatted as a time and becomes part of the file name. The set is stored
  // twice, under this name and as the current one.
  time98_format(0x1A2B3C4D, stamp, 3);
  EXPECT_TRUE(host.has_line(std::string("Parameterfile: '00A101_") + stamp + ".qlp'"));
  EXPECT_TRUE(host.has_line("New Directory '" + home.data + "/00A101'"));
  EXPECT_TRUE(std::filesystem::exists(par_dir() + "00A101_" + stamp + ".qlp"));
  EXPECT_TRUE(std::filesystem::exists(par_dir() + "00A101_currentpar.qlp"));
  EXPECT_TRUE(host.has_line("Device #00A101: 'Office Climate'"));
  // 1000 of 65536 bytes are 1.526%, rounded to 1.53.
  EXPECT_TRUE(host.has_line("- Memory used: 1.53% (1000 Bytes of 64 kB)"));
  EXPECT_EQ(host.st.device_state, 2);
  EXPECT_FALSE(host.st.workflow_busy);
  EXPECT_EQ(host.beeps.back(), Beep::Info);
  EXPECT_EQ(host.enabler_calls, 1);
  EXPECT_EQ(par_state().d_node.os.anz_lkan, 3u);
  EXPECT_EQ(drv.calls().back(), "list:keep");
}

TEST_F(Identify, FailuresLeaveTheDeviceSelected) {
  struct Case {
    const char* what;
    int result;
    bool short_reply, bad_image, zero_reload;
    const char* line;
    int device_state;
  } cases[] = {
      {"no reply", -10, false, false, false, "ERROR: Identify Device #00A101 failed (", 1},
      {"short reply", 1, true, false, false, "ERROR: Identify Device #00A101 failed (", 1},
      {"bad image", 1, false, true, false, "ERROR: Error in Parameter - Code (-5)", 1},
      // A set that cannot give estimates still identifies.
      {"reload 0", 1, false, false, true, "- *** Warning: No Estimates (HK reload value is 0) ***",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // Lines of an earlier case would otherwise satisfy has_line() in this one.
    host.history.clear();
    host.st.last_error = 0;
    // Has to be set before give_device(), which fixes the image.
    node.user.hkd_reload_value = c.zero_reload ? 0 : 4;
    give_device();
    // A copy of the handler is needed: the new one replaces it and calls it first, so that there
    // is a full reply to cut short or overwrite.
    auto ok = drv.on_command;
    drv.on_command = [&, ok](ScriptedDriver& d, const std::string& cmd) {
      int r = ok(d, cmd);
      if (c.short_reply) d.ident.resize(20);
      if (c.bad_image) d.par.assign(3080, 0xFF);
      return c.result != 1 ? c.result : r;
    };
    identify_device(host);
    EXPECT_TRUE(host.has_line(c.line));
    // The file is named once there is a set to write.
    EXPECT_EQ(host.has_line("Parameterfile: "), c.result == 1 && !c.short_reply && !c.bad_image);
    EXPECT_EQ(host.st.device_state, c.device_state);
    // The error code is set only by the failed cases; the set with reload value 0 has to leave it
    // at 0.
    EXPECT_EQ(host.st.last_error, c.device_state == 1 ? LAST_ERROR_IDENTIFY : 0);
    EXPECT_FALSE(host.st.workflow_busy);
    if (c.device_state == 1) {
      EXPECT_FALSE(std::filesystem::exists(par_dir() + "00A101_currentpar.qlp"));
    }
  }
}

// A reply of channel values only is a success, and without the set's identity in the reply
// the file takes the one of the set that was read.
TEST_F(Identify, ChannelValuesOnlyAreEnough) {
  node.user.cookie = 0x1A2B3C00;
  std::vector<uint8_t> image = par_image_make(node);
  drv.on_command = [image](ScriptedDriver& d, const std::string& c) {
    if (c != "i") return 0;
    std::vector<std::pair<int, int32_t>> values;
    // Eleven channels with the values 2000 to 2010, and no housekeeping values beside them.
    for (int ch = 0; ch < 11; ++ch) values.push_back({ch, 2000 + ch});
    d.ident = reply_of({}, values);
    d.par = image;
    d.par.resize(3080, 0xFF);
    return 1;
  };
  EXPECT_EQ(identify_device(host), 1);
  EXPECT_EQ(host.st.device_state, 2);
  EXPECT_EQ(host.beeps.back(), Beep::Info);
  char stamp[24];
  // The reply carries no cookie, so the time in the file name can only come from the one inside
  // the image.
  time98_format(0x1A2B3C00, stamp, 3);
  const std::string name = std::string("00A101_") + stamp + ".qlp";
  EXPECT_TRUE(host.has_line("Parameterfile: '" + name + "'"));
  EXPECT_TRUE(std::filesystem::exists(par_dir() + name));
}

}  // namespace
}  // namespace qlx::test
