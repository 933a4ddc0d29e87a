// qlx_netd's stdio mode: where batches end, and how binary report frames are printed.
#include <sstream>

#include "tests/integration/driver/sim_driver_fixture.h"
#include "tools/qlx_netd/stdio_mode.h"

namespace qlx::test {
namespace {

// Checks how report records are printed, then feeds stdio mode from a string and reads its output
// back from a temporary file. The file is rewound first because writing leaves its position at the
// end, and newlines are stripped so that lines compare whole.
std::vector<std::string> lines_of(FILE* f) {
  std::vector<std::string> out;
  rewind(f);
  char buf[1024];
  while (fgets(buf, sizeof buf, f)) {
    std::string l(buf);
    if (!l.empty() && l.back() == '\n') l.pop_back();
    out.push_back(l);
  }
  return out;
}

TEST(ReadableReport, LinesAndFrames) {
  const uint8_t line[] = "$I Init 1 Interfaces OK";
  EXPECT_EQ(readable_report(line, int(sizeof line - 1)), "$I Init 1 Interfaces OK");
  // Byte 3 counts what follows: 6 is four address bytes, highest first, plus two of data.
  const uint8_t u[] = {'$', '*', 'U', 6, 0x00, 0x01, 0x02, 0x80, 0xAB, 0x0A};
  EXPECT_EQ(readable_report(u, 10), "$*U @00010280 n=2: AB 0A");
  const uint8_t s[] = {'$', '*', 'S', 2, 0x50, 0xFF};
  EXPECT_EQ(readable_report(s, 6), "$*S n=2: 50 FF");
}

TEST_F(SimDriverTest, StdioBatchesEndAtDotEmptyLineAndEndOfInput) {
  use_world(world_json({dongle_json()}));
  // Three batches, ended by the dot, the empty line and the end of input, hence three prompts.
  std::istringstream in("I\n.\nP1\n\nS3 0 0\nn0\n");
  FILE* out = tmpfile();
  ASSERT_NE(out, nullptr);
  NetdOptions opt;
  EXPECT_EQ(run_stdio(opt, in, out), 0);
  auto r = lines_of(out);
  fclose(out);
  EXPECT_EQ(count_prefix(r, "$>"), 3) << joined(r);
  EXPECT_TRUE(has(r, "$F*:1")) << joined(r);
  EXPECT_TRUE(has(r, "$C1"));
  EXPECT_EQ(count_prefix(r, "$*S n=128: "), 1) << joined(r);
  EXPECT_FALSE(driver_state().started) << "stdio mode shuts the driver down at the end";
}

}  // namespace
}  // namespace qlx::test
