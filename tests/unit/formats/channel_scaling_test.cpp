/*
 * Checks the arithmetic that turns a wanted reading into a new multiplier and offset, and the
 * parsing and slot readings that supply its numbers. The scaling tests go back from the old
 * reading to the raw value, (reading + offset) / multi, and put it through the new scaling, which
 * must give the wanted value. Results with an error carry no usable scaling, so only their error
 * and message are compared.
 */
#include "common/formats/channel_scaling.h"

#include <gtest/gtest.h>

#include "common/core/binfield.h"
#include "common/formats/number_text.h"
#include "common/formats/value_table.h"

namespace qlx {
namespace {

// The channel reads value = raw * multi - offset.
double reads(double raw, const ScalingResult& r) {
  return raw * r.multi - r.offset;
}

// In the first case the raw values 0 and 10 shall read 5 and 25: multi = 20 / 10 = 2, and 0 * 2 -
// offset = 5 gives offset -5. In the last, the readings 5 and 25 come from raw (5 - 5) / 2 = 0 and
// (25 - 5) / 2 = 10, which leads back to multi 1 and offset 0.
TEST(TwoPointCalibration, TableOfCases) {
  struct Case {
    double offset, multi, x1, x2, y1, y2;
    int error;
    const char* message;
    double new_multi, new_offset;
  } cases[] = {
      {0, 1, 0, 10, 5, 25, 0, "", 2, -5},
      {0, 1, 3, 3, 5, 25, -1, "Difference X2-X1 too small", 0, 0},
      // Multi 0 would read the same whatever is measured.
      {0, 1, 0, 10, 7, 7, -1, "Difference Y2-Y1 very small", 0, 0},
      {0, 1e-10, 0, 10, 5, 25, -1, "Multi too small", 0, 0},
      // A channel already scaled (multi 2, offset -5) calibrated back to what it reads raw.
      {-5, 2, 5, 25, 0, 10, 0, "", 1, 0},
  };
  for (const Case& c : cases) {
    ScalingResult r = cali2_compute(c.offset, c.multi, c.x1, c.x2, c.y1, c.y2);
    SCOPED_TRACE(testing::Message() << "X " << c.x1 << "/" << c.x2 << " Y " << c.y1 << "/" << c.y2);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.message, c.message);
    if (c.error == 0) {
      EXPECT_DOUBLE_EQ(r.multi, c.new_multi);
      EXPECT_DOUBLE_EQ(r.offset, c.new_offset);
      // Where the channel read X1 and X2 it now reads Y1 and Y2.
      EXPECT_NEAR(reads((c.x1 + c.offset) / c.multi, r), c.y1, 1e-6);
      EXPECT_NEAR(reads((c.x2 + c.offset) / c.multi, r), c.y2, 1e-6);
    }
  }
}

TEST(TwoPointCalibration, InputsAreTakenInSinglePrecision) {
  ScalingResult r = cali2_compute(0, 1, 0, 0.1, 0, 1);
  // 0.1f is slightly more than 0.1, so the result is about 9.99999985, too far from 10 for
  // EXPECT_DOUBLE_EQ to take one for the other.
  EXPECT_DOUBLE_EQ(r.multi, 1 / double(0.1f));
}

// A tare keeps the size of the multiplier and moves the offset; the tapping flag decides the sign.
// For raw 12.5 to read 10, a tare gives 12.5 - 2.5 and tapping gives -12.5 + 22.5. Tapping makes
// the multiplier negative rather than flipping it: -2 stays -2.
TEST(Tare, TableOfCases) {
  struct Case {
    double offset, multi, measured, nominal;
    bool tapping;
    int error;
    double new_offset, new_multi;
  } cases[] = {
      {0, 1, 12.5, 10, false, 0, 2.5, 1},
      {0, 1, 12.5, 10, true, 0, -22.5, -1},
      // A tapped channel tared back: the multiplier turns positive again.
      {-22.5, -1, 10, 10, false, 0, 2.5, 1},
      {0, -2, 4, 4, true, 0, 0, -2},
      {0, 0.00005, 1, 2, false, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "M " << c.measured << " S " << c.nominal << (c.tapping ? " tapping" : " tare"));
    ScalingResult r = tare_compute(c.offset, c.multi, c.measured, c.nominal, c.tapping);
    EXPECT_EQ(r.error, c.error);
    if (c.error) {
      EXPECT_EQ(r.message, "Out of Range");
      continue;
    }
    EXPECT_DOUBLE_EQ(r.offset, c.new_offset);
    EXPECT_DOUBLE_EQ(r.multi, c.new_multi);
    // The raw value that read M now reads S.
    EXPECT_NEAR(reads((c.measured + c.offset) / c.multi, r), c.nominal, 1e-9);
  }
}

TEST(Tare, InfoTextNamesTheShiftAndBothScalings) {
  ScalingResult r = tare_compute(0, 1, 12.5, 10, false);
  // The shift is nominal minus measured, 10 - 12.5. Its sign is opposite to the offset's change
  // because the offset is subtracted.
  EXPECT_EQ(tare_info_text(0, 1, r, 12.5, 10, "oC"),
            "Shift Values by -2.500000 oC\n(Offset from 0.000000 to 2.500000 oC, Multi from "
            "1.000000 to 1.000000)\n\nTransfer new Settings!");
}

// What a tare takes as the measured value: the slot's number in its scaling.
TEST(Tare, ReadingOfAValueSlot) {
  // The raw field holds the bit pattern of a float, or an integer in two's complement, which is
  // why negative values are cast. A scaled slot reads raw * factor - offset: 40 * 0.5 - 1 = 19.
  auto slot = [](uint8_t kind, uint32_t raw, uint32_t flags, float factor, float offset) {
    ValueSlot s;
    s.kind = kind;
    s.raw = raw;
    s.flags = flags;
    s.factor = factor;
    s.offset = offset;
    return s;
  };
  struct Case {
    ValueSlot slot;
    bool ok;
    double value;
  } cases[] = {
      {slot(VK_NONE, 0, 0, 1, 0), false, 0},
      {slot(VK_F32, f32_bits(12.5f), 0, 1, 0), true, 12.5},
      {slot(VK_I16, 1250, FMT_SCALED, 0.01f, 0), true, 12.5},
      {slot(VK_I16, uint32_t(-1250), FMT_SCALED, 0.01f, 0), true, -12.5},
      {slot(VK_I16, 40, FMT_SCALED, 0.5f, 1), true, 19},
      {slot(VK_F32, 0xFD000003u, 0, 1, 0), false, 0},           // an error code
      {slot(VK_I16, 0x7D02u, FMT_SCALED, 0.01f, 0), false, 0},  // an error code
      {slot(VK_U32, 1000, FMT_DATE_SEC << 16, 1, 0), false, 0},
  };
  for (const Case& c : cases) {
    double v = -1;
    EXPECT_EQ(c.slot.reading(v), c.ok) << c.slot.raw;
    if (c.ok) {
      // In double precision 1250 * 0.01f is about 12.49999972; it is exactly 12.5 once rounded to
      // single precision.
      EXPECT_DOUBLE_EQ(v, c.value) << c.slot.raw;
    }
  }
}

TEST(NumberText, WholeTextMustBeTheNumber) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"12.5", true, 12.5}, {" -3 ", true, -3},  {"+4", true, 4},    {"1e3", true, 1000},
      {"1,5", false, 0},    {"12.5x", false, 0}, {"", false, 0},     {"+-1", false, 0},
      {"nan", false, 0},    {"inf", false, 0},   {"0x10", false, 0}, {"<Error>", false, 0},
  };
  for (const Case& c : cases) {
    double v = -999;
    EXPECT_EQ(number_from_text(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  int64_t i = 0;
  EXPECT_TRUE(integer_from_text("00000F", 16, i));
  EXPECT_EQ(i, 15);
  // A minus sign is refused in base 16 but accepted in base 10.
  EXPECT_FALSE(integer_from_text("-10", 16, i));
  EXPECT_FALSE(integer_from_text("12a", 10, i));
  EXPECT_TRUE(integer_from_text("-50", 10, i));
  EXPECT_EQ(i, -50);
}

}  // namespace
}  // namespace qlx
