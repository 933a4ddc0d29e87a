/*
 * Checks how report_fields splits the text of a report into items that carry a tag, a number or a
 * quoted string. It returns the item count, and the tests read only entries below that count.
 */
#include "driver/client/report_fields.h"

#include <gtest/gtest.h>

using namespace qlx;

TEST(ReportFields, ReadsTagsValuesAndTexts) {
  ReportFields f;
  ASSERT_EQ(report_fields("0 N:$01 #:$00ABCD 5 R:'120 0' A:-1 E:128", f), 7);
  EXPECT_EQ(f.tag[0], FIELD_NO_TAG);
  EXPECT_EQ(f.num(0), 0);
  EXPECT_EQ(f.tag[1], 'N');
  EXPECT_EQ(f.num(1), 1);
  EXPECT_EQ(f.tag[2], '#');
  // A "$" before the digits marks them as hexadecimal.
  EXPECT_EQ(f.num(2), 0xABCD);
  EXPECT_EQ(f.num(3), 5);
  EXPECT_EQ(f.tag[4], 'R');
  EXPECT_STREQ(f.str(4), "120 0");
  // A quoted item fills the string but does not count as having a number.
  EXPECT_FALSE(f.has_value[4]);
  EXPECT_EQ(f.num(5), -1);
  EXPECT_EQ(f.num(6), 128);
}

TEST(ReportFields, EdgeForms) {
  struct Case {
    const char* text;
    int count;
    int tag0;
    long value0;
  } cases[] = {
      {"*:3", 1, '*', 3},
      {"", 0, 0, 0},
      {"   ", 0, 0, 0},
      {"-7 12", 2, FIELD_NO_TAG, -7},
      {"Nx5", 1, FIELD_BAD_TAG, 5},  // a tag without ':' is invalid, its value still reads
      {"N", 1, 'N', 0},              // a tag at the end is an item without a value
  };
  for (const Case& c : cases) {
    ReportFields f;
    EXPECT_EQ(report_fields(c.text, f), c.count) << c.text;
    if (c.count > 0) {
      EXPECT_EQ(f.tag[0], c.tag0) << c.text;
      EXPECT_EQ(f.num(0), c.value0) << c.text;
    }
  }
}

TEST(ReportFields, AtMostTenItemsAndUnclosedQuote) {
  ReportFields f;
  // Items eleven and twelve are dropped without an error, and the count stays at 10.
  EXPECT_EQ(report_fields("1 2 3 4 5 6 7 8 9 10 11 12", f), 10);
  EXPECT_EQ(f.num(9), 10);
  EXPECT_EQ(report_fields("N:'open", f), 1);
  EXPECT_STREQ(f.str(0), "open");
}
