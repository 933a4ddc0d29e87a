/*
 * Writes reports and takes them back from the queue in driver_state() to check their bytes and
 * size limits. The tests share that queue, so each clears it first.
 */
#include "driver/link/report_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/link/driver_state.h"

namespace qlx {
namespace {

// An empty queue gives an empty string.
std::string next_report() {
  uint8_t buf[260];
  int n = report_get(buf);
  return std::string(reinterpret_cast<char*>(buf), size_t(n));
}

TEST(ReportBinary, LayoutAndLimits) {
  queue_clear(driver_state().report_queue);
  std::vector<uint8_t> data(251, 0xAB);
  ASSERT_EQ(report_binary('U', data.data(), 3, true, 0x01020304), 0);
  // The length 7 is 4 address bytes, high byte first, and 3 data bytes.
  EXPECT_EQ(next_report(), std::string("$*U\x07\x01\x02\x03\x04\xAB\xAB\xAB", 11));
  ASSERT_EQ(report_binary('S', data.data(), 251, false, 0), 0);
  std::string s = next_report();
  EXPECT_EQ(s.size(), 255u);
  EXPECT_EQ(uint8_t(s[3]), 251);
  EXPECT_EQ(report_binary('C', data.data(), 248, true, 0), -1);
  // An address takes 4 bytes of the room, hence 251 - 4 = 247. The refusal itself queues this
  // report.
  EXPECT_EQ(next_report(), "$E ibk_frame_out(adr) len>247");
  EXPECT_EQ(report_binary('G', data.data(), 252, false, 0), -1);
  EXPECT_EQ(next_report(), "$E ibk_frame_out(-) len>251");
  EXPECT_EQ(next_report(), "");
}

TEST(ReportPrintf, CutsAt255) {
  queue_clear(driver_state().report_queue);
  std::string longtext(400, 'x');
  report_printf("$I %s", longtext.c_str());
  EXPECT_EQ(next_report().size(), 255u);
}

}  // namespace
}  // namespace qlx
