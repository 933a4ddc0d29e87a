// The fast number texts must equal what printf writes: any difference changes a CSV.
#include "common/formats/value_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

namespace qlx {
namespace {

TEST(ValueFormat, SameTextAsPrintf) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<uint32_t> bits;
  char a[80], b[80];
  // Ties, carries and range ends: 2.5 with no decimals must give "2" where printf rounds ties to
  // even, 1e-5 and 1e6 need the exponent form of %g, and 1.9e19 is above 2^64.
  const double fixed_values[] = {0,        -0.0,      0.5,       1.5,       2.5,
                                 0.125,    1e-5,      123456,    1e6,       999999.5,
                                 1e-4,     1e15,      -23.45,    0.0049999, 0.005,
                                 9.999995, 0.0999995, 999999.4,  4.5e15,    1.9e19,
                                 1e-300,   5e-324,    0.1,       100000,    99999.95};
  // The formatters return the length and the caller adds the terminating zero. A failed ASSERT
  // leaves just this lambda, so the remaining values are still checked.
  auto check = [&](double v) {
    std::snprintf(b, sizeof b, "%g", v);
    a[fmt_g(v, a)] = 0;
    ASSERT_STREQ(a, b) << v;
    for (int d : {0, 1, 2, 3, 6, 9}) {
      std::snprintf(b, sizeof b, "%.*f", d, v);
      a[fmt_fixed(v, d, a)] = 0;
      ASSERT_STREQ(a, b) << v << " " << d;
    }
  };
  for (double v : fixed_values) check(v);
  for (int i = 0; i < 20000; ++i) {
    uint32_t u = bits(rng);
    float f;
    std::memcpy(&f, &u, 4);
    // Random bits can also be infinity, NaN or huge. Skipping beyond 1e20 keeps the longest text,
    // about 21 digits plus 9 decimals, well inside the 80 bytes.
    if (!std::isfinite(f) || std::fabs(f) > 1e20f) continue;
    check(double(f));
    check(double(0.01f) * double(int16_t(u)));
  }
}

TEST(ValueFormat, HundredthsOfEverySixteenBitValue) {
  char a[40], b[40];
  // Covers both the signed and the unsigned reading of 16 bits, so the counter must be wider than
  // that. The float 0.01 is slightly too small, but even at 65535 the error is about 0.000015 and
  // the text stays 655.35.
  for (int32_t v = -32768; v <= 65535; ++v) {
    std::snprintf(b, sizeof b, "%.2f", double(0.01f) * double(v));
    a[fmt_centi(v, a)] = 0;
    ASSERT_STREQ(a, b) << v;
  }
}

TEST(ValueFormat, IntegersAndHex) {
  char a[40], b[40];
  for (int64_t v : {int64_t(0), int64_t(7), int64_t(-9), int64_t(10), int64_t(99), int64_t(100),
                    int64_t(-999), int64_t(1000), int64_t(9999), int64_t(-10000), int64_t(65535),
                    int64_t(-2147483648LL), int64_t(4294967295LL), INT64_MIN, INT64_MAX}) {
    std::snprintf(b, sizeof b, "%lld", static_cast<long long>(v));
    a[fmt_int(v, a)] = 0;
    EXPECT_STREQ(a, b);
  }
  a[fmt_hex(0xABC, 6, a)] = 0;
  EXPECT_STREQ(a, "000ABC");
  a[fmt_hex(0, 0, a)] = 0;
  EXPECT_STREQ(a, "0");
  // The width is a minimum: a longer number is written whole, not cut to six digits.
  a[fmt_hex(0x12345678, 6, a)] = 0;
  EXPECT_STREQ(a, "12345678");
}

TEST(ValueFormat, ErrorAndModemNames) {
  char buf[48];
  struct Case {
    uint32_t code;
    const char* name;
  };
  for (Case c : {Case{0, "NoValue"},
                 {1, "NoIndexedValue"},
                 {2, "NoSignal"},
                 {3, "NoSignal"},
                 {251, "NoSensor"},
                 {252, "ShortCircuit"},
                 {253, "NoReply"},
                 {255, "Remote"},
                 {512, "Dongle Comm.(0)"},
                 {513, "Dongle Comm.(1)"},
                 {65534, "EndOfFile"},
                 {65535, "NaN"},
                 {254, "Err_254"}})
    EXPECT_STREQ(value_error_name(c.code, buf), c.name) << c.code;
  // From 2048 the text shows the code less 2048, unless it has a name of its own: 2100 gives 52.
  // 2304 is past that range and falls back to the value error name.
  for (Case c : {Case{2048, "Server OK"},
                 {2049, "No Reply from Modem"},
                 {2147, "Modem Error"},
                 {2100, "Modem/Server Error: 52"},
                 {2303, "Modem/Server Error: 255"},
                 {2304, "Error:Err_2304"},
                 {251, "Error:NoSensor"}})
    EXPECT_STREQ(modem_status_name(c.code, buf), c.name) << c.code;
}

}  // namespace
}  // namespace qlx
