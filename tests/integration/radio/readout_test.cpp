// Identify and memory read-outs through the real driver, compared with the logger's memory.
#include <gtest/gtest.h>

#include "tests/integration/radio/radio_rig.h"

namespace qlx::test {
namespace {

// BrokenReadOutContinuesFromTheLastAddress spells this serial out in its "s17" line, so the two
// must change together.
constexpr uint32_t SN = 0x0A0001;

// Nothing is clamped: from + n must not exceed v.size().
std::vector<uint8_t> slice(const std::vector<uint8_t>& v, size_t from, size_t n) {
  return std::vector<uint8_t>(v.begin() + long(from), v.begin() + long(from + n));
}

TEST(RadioReadout, IdentifyReportsRecordAndParameterBlock) {
  RadioRig rig(world_json({logger_json(SN, {{"channels", 3}})}));
  ASSERT_GT(rig.open_result(), 0);
  ASSERT_EQ(rig.select(SN, 1).result, 1);
  Batch b = rig.run({"i"});
  ASSERT_EQ(b.result, 1) << b.lines.size();
  std::vector<uint8_t> image, record;
  // The expected bytes are copied out here and compared later on the test's thread, where a failed
  // ASSERT leaves the whole test and not just the lambda.
  rig.with_logger(SN, [&](sim::SimLogger& l) {
    image = l.image();
    record = l.identify_record(0);
  });
  std::vector<uint8_t> id = b.data('I');
  ASSERT_EQ(id.size(), record.size());
  EXPECT_EQ(id[0], 0xFC);
  EXPECT_EQ(b.data('C'), image);
  EXPECT_EQ(b.frames.front().type, 'I');
  // The parameter block arrives in chunks addressed from 2048 on.
  uint32_t next = 2048;
  for (const ReportFrame& f : b.frames)
    if (f.type == 'C') {
      // The joined data alone would not show a wrong address. After a chunk of 128 bytes at 2048,
      // the next one has to say 2176.
      EXPECT_EQ(f.address, next);
      next += uint32_t(f.data.size());
    }
}

}  // namespace
}  // namespace qlx::test

namespace qlx::test {
namespace {

// A copy of the logger's memory state. Index 0 of stored is the byte at address oldest, and fill
// also counts bytes already overwritten, so after a wrap it is larger than stored.size().
struct Memory {
  std::vector<uint8_t> stored;
  uint32_t oldest = 0, fill = 0, read_pos = 0;
};

Memory memory_of(RadioRig& rig, uint32_t serial) {
  Memory m;
  // All four values are taken in one call so that they describe the same moment.
  rig.with_logger(serial, [&](sim::SimLogger& l) {
    m.stored = l.memory().stored();
    m.oldest = l.memory().oldest();
    m.fill = l.memory().fill();
    m.read_pos = l.memory().read_pos();
  });
  return m;
}

// Every U frame continues where the one before ended.
void expect_contiguous(const Batch& b, uint32_t first) {
  // A batch without U frames passes, so callers also compare the data. A failed ASSERT here leaves
  // only this helper and the caller goes on.
  uint32_t next = first;
  for (const ReportFrame& f : b.frames)
    if (f.type == 'U') {
      ASSERT_EQ(f.address, next);
      next += uint32_t(f.data.size());
    }
}

TEST(RadioReadout, IncrementalFullAndExplicitRangesEqualTheMemory) {
  RadioRig rig(world_json({logger_json(SN, {{"fill", 9000}, {"read_pos", 3000}})}));
  ASSERT_EQ(rig.select(SN, 1).result, 1);
  Memory m = memory_of(rig, SN);
  ASSERT_GE(m.fill, 9000u);

  Batch inc = rig.run({"u -1"});
  ASSERT_EQ(inc.result, 1);
  // Nothing has been overwritten in this memory, so addresses and indexes in stored are the same:
  // the read starts at read_pos 3000 and ends at fill.
  EXPECT_EQ(inc.data('U'), slice(m.stored, 3000, m.fill - 3000));
  expect_contiguous(inc, 3000);
  EXPECT_TRUE(inc.has("$C0 200") || inc.count_prefix("$C0 ") == 1);
  EXPECT_EQ(inc.count_prefix("$C100 "), 1);

  // Everything has been read now.
  Batch none = rig.run({"u -1"});
  // The first incremental read moved the read position to the end, so the same command now finds
  // nothing. "u -2" below ignores that position and starts at 0 again.
  EXPECT_EQ(none.result, -5);
  EXPECT_TRUE(none.has("$E No (new) Data in Memory."));

  Batch full = rig.run({"u -2"});
  ASSERT_EQ(full.result, 1);
  EXPECT_EQ(full.data('U'), m.stored);
  expect_contiguous(full, 0);

  struct Range {
    const char* cmd;
    uint32_t start, len;
  };
  // The lengths cover a short last chunk (250 is 128 + 122), whole chunks only (256 is 2 * 128), a
  // single byte, and no length at all, which reads up to fill.
  for (Range r : {Range{"u 1000 250", 1000, 250}, Range{"u 1000 256", 1000, 256},
                  Range{"u 77 1", 77, 1}, Range{"u 5000", 5000, m.fill - 5000}}) {
    Batch b = rig.run({r.cmd});
    ASSERT_EQ(b.result, 1) << r.cmd;
    EXPECT_EQ(b.data('U'), slice(m.stored, r.start, r.len)) << r.cmd;
    expect_contiguous(b, r.start);
  }
}

TEST(RadioReadout, WrappedMemoryGivesEachStoredByteOnceOldestFirst) {
  RadioRig rig(world_json({logger_json(
      SN, {{"memory_mode", 1}, {"memory_size", 16384}, {"fill", 23000}, {"read_pos", 2000}})}));
  ASSERT_EQ(rig.select(SN, 1).result, 1);
  Memory m = memory_of(rig, SN);
  // These two checks make sure the memory really has wrapped. With 23000 bytes written into 16384,
  // the first 6616 are gone.
  ASSERT_GT(m.fill, 16384u);
  ASSERT_EQ(m.stored.size(), 16384u);

  Batch full = rig.run({"u -2"});
  ASSERT_EQ(full.result, 1);
  EXPECT_EQ(full.data('U'), m.stored);
  expect_contiguous(full, m.oldest);
  // The client learns that the read-out starts later than asked, and why.
  char wrapped[96];
  // A full read asks from address 0, so the start and the number of lost bytes are both oldest,
  // once in hex and once in decimal: 6616 would give $19d8 and 6616.
  std::snprintf(wrapped, sizeof wrapped,
                "$I Memory wrapped: Readout from $%x, %u Bytes overwritten", m.oldest, m.oldest);
  EXPECT_TRUE(full.has(wrapped)) << wrapped;

  // The read position lies in the overwritten part: the new data are what is still stored.
  rig.with_logger(SN, [](sim::SimLogger& l) { l.memory().set_read_pos(2000); });
  Batch inc = rig.run({"u -1"});
  ASSERT_EQ(inc.result, 1);
  EXPECT_EQ(inc.data('U'), m.stored);
  // The loss is counted from the read position, not from 0: with oldest at 6616 and the position
  // at 2000 it is 4616 bytes.
  std::snprintf(wrapped, sizeof wrapped,
                "$I Memory wrapped: Readout from $%x, %u Bytes overwritten", m.oldest,
                m.oldest - 2000);
  EXPECT_TRUE(inc.has(wrapped)) << wrapped;
  // A read position inside what is stored starts there, without the line.
  rig.with_logger(SN, [&](sim::SimLogger& l) { l.memory().set_read_pos(m.oldest + 100); });
  inc = rig.run({"u -1"});
  ASSERT_EQ(inc.result, 1);
  // Address oldest + 100 is index 100 in stored.
  EXPECT_EQ(inc.data('U'), slice(m.stored, 100, m.stored.size() - 100));
  EXPECT_EQ(inc.count_prefix("$I Memory wrapped"), 0);
}

TEST(RadioReadout, BrokenReadOutContinuesFromTheLastAddress) {
  // The 30th memory read goes unanswered, as when a frame is lost on the air.
  RadioRig rig(world_json({logger_json(SN, {{"fill", 12000}, {"lose_reads", {30}}})}));
  ASSERT_EQ(rig.select(SN, 1).result, 1);
  Memory m = memory_of(rig, SN);

  Batch first = rig.run({"u -2"});
  EXPECT_EQ(first.result, -7);
  EXPECT_TRUE(first.has("$I Command Timeout (9)"));
  std::vector<uint8_t> got = first.data('U');
  // The bounds prove that the read broke off part way, with some data delivered and some still to
  // come.
  ASSERT_GT(got.size(), 0u);
  ASSERT_LT(got.size(), m.fill);
  EXPECT_EQ(got, slice(m.stored, 0, got.size()));

  // The first read began at 0 and delivered an exact prefix, so the number of bytes received is
  // also the next address to ask for. Without a length the read goes on to fill.
  Batch rest = rig.run({"s17 $1 $A0001", "u " + std::to_string(got.size())});
  ASSERT_EQ(rest.result, 1);
  expect_contiguous(rest, uint32_t(got.size()));
  std::vector<uint8_t> more = rest.data('U');
  got.insert(got.end(), more.begin(), more.end());
  // Equality of the joined parts shows that no byte is missing or doubled at the seam.
  EXPECT_EQ(got, m.stored);
}

}  // namespace
}  // namespace qlx::test

namespace qlx::test {
namespace {

TEST(RadioReadout, BlockReadRunsFollowTheSizeOfWhatIsLeft) {
  RadioRig rig(world_json({logger_json(SN, {{"fill", 12000}})}));
  ASSERT_EQ(rig.select(SN, 1).result, 1);
  struct Case {
    const char* cmd;
    uint32_t dongle_requests;  // sent by the dongle itself in runs
    bool done_line;            // "$C100 %d"
  };
  // 10000 bytes: runs of 20, 20, 20 and 18 chunks, then one short chunk of 16 bytes; 3000
  // bytes: runs of 20 and 3 chunks, then 56 bytes.
  for (Case c : {Case{"u 1000 250", 0, true}, Case{"u 1000 256", 1, true},
                 Case{"u 0 10000", 19 + 19 + 19 + 17, true}, Case{"c 2048 128", 0, false},
                 Case{"c 2048 3000", 19 + 2, true}}) {
    // The counter keeps growing for the life of the rig, so each case looks at the difference.
    uint32_t before = rig.dongle(0).counters().run_requests;
    Batch b = rig.run({c.cmd});
    ASSERT_EQ(b.result, 1) << c.cmd;
    EXPECT_EQ(rig.dongle(0).counters().run_requests - before, c.dongle_requests) << c.cmd;
    EXPECT_EQ(b.count_prefix("$C0 "), 1) << c.cmd;
    EXPECT_EQ(b.count_prefix("$C100 "), c.done_line ? 1 : 0) << c.cmd;
  }
}

TEST(RadioReadout, SilentDeviceEndsEachOperationWithItsErrorLine) {
  RadioRig rig(world_json({logger_json(SN)}));
  struct Case {
    const char* cmd;
    const char* line;
  };
  // The world holds only SN, so nothing answers for 0x0A0999. All five commands end with -7, and
  // just the text line tells which operation failed.
  for (Case c : {Case{"i", "$I Command Timeout (12)"}, Case{"m", "$E Start Measure failed"},
                 Case{"r", "$E Reset Device 01/#0A0999 ERROR(1)!"},
                 Case{"t -2 0", "$E Remote Synchronise failed (0/-7)"},
                 Case{"u -2", "$I Command Timeout (9)"}}) {
    // The absent logger is selected afresh for each case, so no command depends on the state the
    // failed one before it left.
    ASSERT_EQ(rig.select(0x0A0999, 1).result, 1);
    Batch b = rig.run({c.cmd});
    EXPECT_EQ(b.result, -7) << c.cmd;
    EXPECT_TRUE(b.has(c.line)) << c.cmd;
  }
}

}  // namespace
}  // namespace qlx::test
