/*
 * Checks the helpers that store integers, floats and texts in byte fields and read them back.
 * Floats with special bit patterns are turned into markers or zero on reading. Texts are trimmed,
 * cleaned and padded on writing, and end at a zero, at 0xFF or at the field width on reading. The
 * float and text cases are tables run by two parameterized suites.
 */
#include "common/core/binfield.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qlx {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(BinField, IntegersAreBigEndianExceptTheLittleEndianReader) {
  uint8_t b[4];
  put_u32_be(b, 0x12345678);
  EXPECT_EQ(Bytes(b, b + 4), (Bytes{0x12, 0x34, 0x56, 0x78}));
  EXPECT_EQ(get_u32_be(b), 0x12345678u);
  EXPECT_EQ(get_u32_le(b), 0x78563412u);
  put_u16_be(b, 0xFEDC);
  EXPECT_EQ(b[0], 0xFE);
  EXPECT_EQ(b[1], 0xDC);
  EXPECT_EQ(get_u16_be(b), 0xFEDC);
  const uint8_t high[4] = {0xFF, 0xFF, 0xFF, 0xFE};  // no sign extension anywhere
  EXPECT_EQ(get_u32_be(high), 0xFFFFFFFEu);
  EXPECT_EQ(get_u16_be(high), 0xFFFFu);
}

// Both sides are kept as bit patterns, because comparing floats would not do: a NaN never equals
// itself, and 0x80000000 is negative zero, which equals 0.0.
struct FloatCase {
  uint32_t bits_in;
  uint32_t bits_out;
};
// GoogleTest finds this by argument type and prints the case with it, so it has to stay in the
// namespace of the struct.
void PrintTo(const FloatCase& c, std::ostream* os) {
  *os << std::hex << c.bits_in;
}

class GetF32 : public ::testing::TestWithParam<FloatCase> {};

TEST_P(GetF32, ValuesAndMarkers) {
  uint8_t b[4];
  put_u32_be(b, GetParam().bits_in);
  EXPECT_EQ(f32_bits(get_f32_be(b)), GetParam().bits_out) << std::hex << GetParam().bits_in;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetF32,
    ::testing::Values(FloatCase{0x3F800000, 0x3F800000},         // 1.0
                      FloatCase{0xC1200000, 0xC1200000},         // -10.0
                      FloatCase{0x00800000, 0x00800000},         // smallest normal
                      FloatCase{0x7EFFFFFF, 0x7EFFFFFF},         // largest below exponent 254
                      FloatCase{0x80000000, F32_MARK_NO_VALUE},  // "no value"
                      FloatCase{0x7F800000, F32_MARK_NAN},       // infinity
                      FloatCase{0xFFC00000, F32_MARK_NAN},       // NaN
                      FloatCase{0x7F000000, F32_MARK_NAN},       // exponent 254
                      FloatCase{0x00000001, 0x00000000},         // denormal
                      FloatCase{0x807FFFFF, 0x00000000},         // negative denormal
                      FloatCase{0x00000000, 0x00000000},         //
                      FloatCase{0xFD001234, 0xFD001234}));       // a marker passes through

TEST(BinField, MarkersCarryTheirCode) {
  EXPECT_TRUE(f32_is_marker(f32_from_bits(F32_MARK_NO_VALUE)));
  EXPECT_EQ(f32_marker_code(f32_from_bits(F32_MARK_NO_VALUE)), 0xFFFE);
  EXPECT_EQ(f32_marker_code(f32_from_bits(F32_MARK_NAN)), 0xFFFF);
  // 0xFDFFFFFF is still a marker, while the next pattern, 0xFE000000, is an ordinary float.
  EXPECT_TRUE(f32_is_marker(f32_from_bits(0xFDFFFFFF)));
  EXPECT_FALSE(f32_is_marker(f32_from_bits(0xFE000000)));
  EXPECT_FALSE(f32_is_marker(1.5f));
  uint8_t b[4];
  put_f32_be(b, -2.5f);
  // -2.5 is -1.25 * 2, so the sign bit is set, the exponent field is 128 and the fraction is 0.25,
  // which gives 0xC0200000.
  EXPECT_EQ(Bytes(b, b + 4), (Bytes{0xC0, 0x20, 0x00, 0x00}));
}

// The expected field holds the text, then a zero, then 0xFF up to the width: "  a;b  " in 6 bytes
// becomes a_b, one zero and two 0xFF. A text that fills the width exactly has no zero, whereas a
// longer one is cut to width - 1 characters to make room for it.
struct PutCase {
  const char* name;
  std::string text;
  size_t width;
  Bytes field;
};
void PrintTo(const PutCase& c, std::ostream* os) {
  *os << c.name;
}

class ImagePutString : public ::testing::TestWithParam<PutCase> {};

TEST_P(ImagePutString, FillsTheField) {
  const PutCase& c = GetParam();
  Bytes field(c.width + 1, 0xAA);  // one guard byte behind the field
  image_put_string(field.data(), c.text.c_str(), c.width);
  EXPECT_EQ(Bytes(field.begin(), field.begin() + long(c.width)), c.field);
  EXPECT_EQ(field.back(), 0xAA) << "wrote past the field";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImagePutString,
    ::testing::Values(
        PutCase{"trimmed_and_cleaned", "  a;b  ", 6, {'a', '_', 'b', 0x00, 0xFF, 0xFF}},
        PutCase{"exact_width_no_zero", "abcdef", 6, {'a', 'b', 'c', 'd', 'e', 'f'}},
        PutCase{"too_long_keeps_width_minus_one", "abcdefgh", 6, {'a', 'b', 'c', 'd', 'e', 0x00}},
        PutCase{"cut_before_trim", "abcd    ", 6, {'a', 'b', 'c', 'd', 0x00, 0xFF}},
        PutCase{"tabs", "\tx\t", 4, {'x', 0x00, 0xFF, 0xFF}},
        PutCase{"reserved_signs", "\"a,b<c>", 8, {'_', 'a', '_', 'b', '_', 'c', '_', 0x00}},
        // Letters of the device code page stay; 0xFF would end the text early.
        PutCase{"control_and_high", "a\x01\xE4\xB0\x7F", 6, {'a', '_', 0xE4, 0xB0, 0x7F, 0x00}},
        PutCase{"end_byte",
                "a\xFF"
                "b",
                4,
                {'a', '_', 'b', 0x00}},
        PutCase{"empty", "", 3, {0x00, 0xFF, 0xFF}},
        PutCase{"only_blanks", "   ", 3, {0x00, 0xFF, 0xFF}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BinField, ImageGetStringStopsAtZeroFfOrWidth) {
  struct {
    Bytes field;
    const char* want;
  } cases[] = {
      {{'a', 'b', 0xFF, 'c', 'd'}, "ab"},
      {{'a', 'b', 'c', 0x00, 'd'}, "abc"},
      {{'a', 'b', 'c', 'd', 'e'}, "abcde"},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, ""},
  };
  for (const auto& c : cases) {
    char out[6];
    // Filling with 'Z' first makes a missing end zero show up in the comparison. The buffer has 6
    // bytes because a full field of 5 needs one more for that zero.
    std::memset(out, 'Z', sizeof out);
    image_get_string(c.field.data(), out, 5);
    EXPECT_STREQ(out, c.want);
  }
  // A field filled to its width round-trips whole.
  uint8_t field[6];
  // Six letters fill the field, so nothing in it marks the end, and the reader has to stop at the
  // width.
  image_put_string(field, "Logger", 6);
  char out[7];
  image_get_string(field, out, 6);
  EXPECT_STREQ(out, "Logger");
}

}  // namespace
}  // namespace qlx
