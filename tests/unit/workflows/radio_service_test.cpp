// Radio off, all radios on, reset and server connection on a scripted driver: the question,
// the batches, the wait and what is told afterwards, for success and failure.
#include "workflows/radio_service.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/core/config.h"
#include "tests/fixtures/scripted_driver.h"
#include "tests/fixtures/scripted_host.h"

namespace qlx {
namespace {

// Checks the four service workflows against one table, whose rows hold a workflow with its
// expected question, driver calls, wait caption and failure message. One test runs every row with
// a good and a bad driver result, another cancels every row. The remaining tests cover what the
// table leaves out: history lines, the choice of a single net, and the order of terminal and
// command. The workflows read the global configuration, so the fixture resets it each time.
struct Case {
  const char* name;
  std::function<ServiceOutcome(WorkflowHost&)> run;
  const char* caption;
  const char* question;
  std::vector<std::string> calls;  // of the driver, after the question
  const char* wait;
  const char* failure_box;  // nullptr: failure only beeps
  bool state_reset;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"radio off",
       radio_off_workflow,
       "Switch Radio OFF?",
       "OK to switch Radio OFF 01:#00A101 (Passive Mode)?",
       {"select:01:00A101", "cmd:o1", "list:clear"},
       "Switch Radio OFF 01:#00A101",
       "Radio OFF Failed (Timeout/No Reply)",
       true},
      {"all radio on",
       all_radio_on_workflow,
       "Switch Radio to ON?",
       "OK to switch All Radios of All Nets ON (Active Mode)?",
       {"cmd:s3 0 0", "cmd:o", "list:clear"},
       "Switch Radio ON (All Nets) (Active Mode)",
       "Radio ON Failed (Timeout/No Reply)",
       true},
      {"reset",
       reset_workflow,
       "Reset Device?",
       "Reset Device #00A101 and perform Restart?\nOk to Reset?",
       {"select:01:00A101", "cmd:r", "list:keep"},
       "Reset Device 01:#  A101",
       nullptr,
       false},
      {"server connection",
       [](WorkflowHost& h) { return server_connection_workflow(h, {}); },
       "Server Connection?",
       "Start Server Connection for Device #00A101?\n(Use manual Terminal command 'cmFLAGS' for "
       "details)\nOk to start?",
       {"select:01:00A101", "cmd:acm", "list:keep"},
       "Server Connection 01:#  A101",
       nullptr,
       false},
  };
  return all;
}

class RadioService : public ::testing::Test {
 protected:
  void SetUp() override {
    // HistoryLinesOfRadioOffAndOn changes the net settings. Left in place, they would turn the
    // "all nets" texts and commands of the table into those of one net.
    config() = Config{};
    drv_.set_link(0, 2, 1);
    host_.st.current_serial = 0x00A101;
    host_.st.current_net = 1;
    host_.st.device_state = 2;
  }
  test::ScriptedDriver drv_;
  test::ScriptedHost host_{drv_};
};

TEST_F(RadioService, EachActionAsksSendsWaitsAndTells) {
  // 1 stands for success, -7 for a failed command.
  for (int result : {1, -7}) {
    for (const Case& c : cases()) {
      SCOPED_TRACE(std::string(c.name) + " result " + std::to_string(result));
      // A new driver and host for each row, so calls, waits, boxes and beeps hold this run only.
      test::ScriptedDriver drv;
      drv.set_link(0, 2, 1);
      drv.auto_result = result;
      test::ScriptedHost host(drv);
      // Copied, so a row that sets device_state to 0 doesn't change the start of the next one.
      host.st = host_.st;
      host.answers = {ANSWER_OK};
      ServiceOutcome o = c.run(host);
      EXPECT_TRUE(o.ran);
      EXPECT_EQ(o.result, result);
      ASSERT_EQ(host.questions.size(), 1u);
      EXPECT_EQ(host.questions[0].caption, c.caption);
      EXPECT_EQ(host.questions[0].text, c.question);
      // The same calls in the same order are expected after a failure: the list step still follows
      // a failed command.
      EXPECT_EQ(drv.calls(), c.calls);
      ASSERT_EQ(host.waits.size(), 1u);
      // Reset and server connection pad the serial with blanks here ("#  A101"), but with zeros in
      // their questions.
      EXPECT_EQ(host.waits[0].caption, c.wait);
      // Both radio actions drop the state to 0 even when they fail; the other two leave it at 2.
      EXPECT_EQ(host.st.device_state, c.state_reset ? 0 : 2);
      EXPECT_FALSE(host.st.workflow_busy);
      // Demands a beep after success only; with -7 this line passes either way.
      ASSERT_FALSE(host.beeps.empty() && result == 1);
      if (result == 1) {
        EXPECT_TRUE(host.boxes.empty());
      } else if (c.failure_box) {
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].text, c.failure_box);
      } else {
        EXPECT_EQ(host.beeps.back(), Beep::Stop);
      }
    }
  }
}

TEST_F(RadioService, HistoryLinesOfRadioOffAndOn) {
  host_.answers = {ANSWER_OK, ANSWER_OK};
  radio_off_workflow(host_);
  // With the flag at 0 only the configured net is addressed: "s1 $2A 0" is sent in place of "s3 0
  // 0", and the texts name net 2A.
  config().broadcast_flag = 0;
  config().rf_netz = 0x2A;
  all_radio_on_workflow(host_);
  EXPECT_EQ(host_.history, (std::vector<std::string>{"Switch Radio Off 01:#00A101 (Passive Mode)",
                                                     "Switch Radio ON (Net 2A)"}));
  EXPECT_EQ(host_.questions[1].text, "OK to switch All Radios of Net: 2A ON (Active Mode)?");
  // commands() leaves out the select calls, so index 0 is the "o1" of radio off and index 1 the
  // first command of radio on.
  EXPECT_EQ(drv_.commands()[1], "s1 $2A 0");
  EXPECT_EQ(host_.waits[1].caption, "Switch Radio ON (Net 2A)");
}

TEST_F(RadioService, CancelSendsNothing) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    host_.answers = {ANSWER_CANCEL};
    ServiceOutcome o = c.run(host_);
    EXPECT_FALSE(o.ran);
    EXPECT_FALSE(o.enable_ok);
  }
  // Looked at after the loop, so it covers all rows: a cancelled action doesn't even select the
  // device.
  EXPECT_TRUE(drv_.calls().empty());
  EXPECT_EQ(host_.st.device_state, 2);
}

TEST_F(RadioService, ServerConnectionShowsTheTerminalFirstAndEnablesOkOnlyOnSuccess) {
  // Filled by both the driver and the terminal callback, which puts their events into one
  // sequence.
  std::vector<std::string> order;
  drv_.on_command = [&](test::ScriptedDriver&, const std::string& t) {
    order.push_back(t);
    // Leaves the outcome to auto_result: success at first, failure once it is set to -7 below.
    return 0;
  };
  host_.answers = {ANSWER_OK};
  ServiceOutcome ok = server_connection_workflow(host_, [&] { order.push_back("terminal"); });
  EXPECT_EQ(order, (std::vector<std::string>{"terminal", "acm"}));
  EXPECT_TRUE(ok.enable_ok);
  EXPECT_EQ(host_.beeps.back(), Beep::Warning);
  drv_.auto_result = -7;
  host_.answers = {ANSWER_OK};
  EXPECT_FALSE(server_connection_workflow(host_, {}).enable_ok);
}

}  // namespace
}  // namespace qlx
