/*
 * Checks that history_printf and host_message format their arguments and deliver them to the host,
 * as history lines and as a box.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/fixtures/scripted_driver.h"
#include "tests/fixtures/scripted_host.h"

namespace qlx {
namespace {

TEST(WorkflowHost, PrintfLinesAreCutToTheHistoryWidth) {
  test::ScriptedDriver drv;
  test::ScriptedHost host(drv);
  history_printf(host, "Identify Device %02X:#%06X", 0x12, 0xABCDEF);
  history_printf(host, "%s", std::string(300, 'x').c_str());
  host_message(host, 3, "Can't write '%s'", "/x");
  ASSERT_EQ(host.history.size(), 2u);
  EXPECT_EQ(host.history[0], "Identify Device 12:#ABCDEF");
  // Of the 300 characters sent, 203 remain; the shorter line above passes unchanged.
  EXPECT_EQ(host.history[1].size(), 203u);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "Can't write '/x'");
}

}  // namespace
}  // namespace qlx
