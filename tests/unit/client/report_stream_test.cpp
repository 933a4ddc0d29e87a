/*
 * Checks how ReportStream cuts incoming bytes into text lines, which end at a line feed, and
 * binary frames, which end where their length byte says. feed_all passes bytes one by one and
 * copies a report out as soon as the stream signals it. Partial input stays in the stream between
 * calls.
 */
#include "driver/client/report_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qlx;

namespace {
// too_long may be null. It is only ever set to true here, so the caller has to start it at false.
std::vector<std::string> feed_all(ReportStream& s, const std::string& bytes, bool* too_long) {
  std::vector<std::string> out;
  for (char c : bytes) {
    auto r = s.feed(uint8_t(c));
    if (r == ReportStream::Line || r == ReportStream::Frame)
      out.emplace_back(reinterpret_cast<const char*>(s.line()), size_t(s.length()));
    if (r == ReportStream::TooLong && too_long) *too_long = true;
  }
  return out;
}
}  // namespace

TEST(ReportStream, LinesAndFramesWithLineFeedsInside) {
  ReportStream s;
  // The explicit sizes keep the zero bytes, at which a plain literal would end. Length 8 covers
  // four address bytes and "a\nb\n".
  std::string frame = std::string("$*U\x08", 4) + std::string("\0\0\x08\0", 4) + "a\nb\n";
  std::string bytes = "$C10\n" + frame + "$R1 0\n$>\n";
  auto got = feed_all(s, bytes, nullptr);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], "$C10");
  EXPECT_EQ(got[1], frame);
  EXPECT_EQ(got[2], "$R1 0");
  EXPECT_EQ(got[3], "$>");
}

TEST(ReportStream, FrameOfTenBytesIsNotALine) {
  ReportStream s;
  // The length byte 10 is itself a line feed and must not end a line.
  std::string frame = std::string("$*H\n", 4) + "0123456789";
  auto got = feed_all(s, frame + "$>\n", nullptr);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], frame);
  EXPECT_EQ(got[1], "$>");
}

TEST(ReportStream, FrameSplitAcrossFeedsAndEmptyFrame) {
  ReportStream s;
  auto a = feed_all(s, std::string("$*S", 3), nullptr);
  EXPECT_TRUE(a.empty());
  auto b = feed_all(s, std::string("\0", 1) + "$>\n", nullptr);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0], std::string("$*S\0", 4));
  EXPECT_EQ(b[1], "$>");
}

TEST(ReportStream, LongestFrameAndOverlongLine) {
  ReportStream s;
  // 0xFB is 251, and with the 4 header bytes the frame reaches 255.
  std::string frame = std::string("$*G\xFB", 4) + std::string(251, '\n');
  auto got = feed_all(s, frame, nullptr);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].size(), 255u);

  bool too_long = false;
  std::string ok(254, 'x');
  EXPECT_EQ(feed_all(s, ok + "\n", &too_long).size(), 1u);
  EXPECT_FALSE(too_long);
  feed_all(s, std::string(255, 'x'), &too_long);
  EXPECT_TRUE(too_long);
}
