/*
 * Takes the serial number and coefficients of a DNodeOs through their text form:
 * coefficient_texts() fills the texts, a test edits some, and coefficients_store() writes them
 * back. Storing is all or nothing, and a text left as shown must not cost its value any precision.
 */
#include "common/formats/factory_coefficients.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qlx {
namespace {

TEST(FactoryCoefficients, SerialNumberLimits) {
  struct Case {
    const char* text;
    bool ok;
    const char* error;
  } cases[] = {
      {"000010", true, ""},
      {"FFFFFE", true, ""},
      {"00000F", false, "Serial No. #00000F not allowed!\nAllowed: 000010..FFFFFE"},
      {"FFFFFF", false, "Serial No. #FFFFFF not allowed!\nAllowed: 000010..FFFFFE"},
      {"00001G", false, "Serial No. #00001G not allowed!\nAllowed: 000010..FFFFFE"},
      {"", false, "Serial No. # not allowed!\nAllowed: 000010..FFFFFE"},
  };
  for (const Case& c : cases) {
    DNodeOs os;
    os.serno = SERIAL_NONE;
    CoefficientTexts t = coefficient_texts(os);
    // An unset serial number is shown as FFFFFF, which is itself refused when stored: the allowed
    // range ends one below it.
    EXPECT_EQ(t.serial, "FFFFFF");
    t.serial = c.text;
    std::string error;
    EXPECT_EQ(coefficients_store(os, t, error), c.ok ? 0 : -1) << c.text;
    EXPECT_EQ(error, c.error);
    if (!c.ok) {
      EXPECT_EQ(os.serno, SERIAL_NONE);
    }
  }
}

TEST(FactoryCoefficients, UntouchedTextsKeepTheirExactValues) {
  DNodeOs os;
  os.serno = 0xA101;
  os.koeffs[0] = double(0.5000001f);  // shown as 0.500000
  os.koeffs[1] = 3.25;
  os.koeffs[2] = 1e-5;
  CoefficientTexts t = coefficient_texts(os);
  EXPECT_EQ(t.coeff[0], "0.500000");
  EXPECT_EQ(t.coeff[2], "1.000000e-05");
  EXPECT_EQ(t.coeff[3], "0");
  t.coeff[1] = "4.75";
  std::string error;
  ASSERT_EQ(coefficients_store(os, t, error), 0) << error;
  // Reading "0.500000" back would give 0.5, so an unchanged text has to leave the stored value
  // alone.
  EXPECT_EQ(os.koeffs[0], double(0.5000001f));
  EXPECT_EQ(os.koeffs[1], 4.75);
  EXPECT_EQ(os.koeffs[2], 1e-5);
}

TEST(FactoryCoefficients, AnEntryThatIsNotANumberStoresNothing) {
  DNodeOs os;
  os.serno = 0xFFFFFF;
  os.koeffs[4] = 2;
  CoefficientTexts t = coefficient_texts(os);
  t.serial = "000010";
  t.coeff[0] = "7";
  t.coeff[4] = "2,5";
  std::string error;
  // The serial number and the first coefficient are valid here, yet neither may be stored once the
  // fifth fails. The message counts from 1, so index 4 is #5.
  EXPECT_EQ(coefficients_store(os, t, error), -1);
  EXPECT_EQ(error, "Invalid Value 'Coeff #5'");
  EXPECT_EQ(os.serno, 0xFFFFFFu);
  EXPECT_EQ(os.koeffs[0], 0);
  EXPECT_EQ(os.koeffs[4], 2);
}

TEST(FactoryCoefficients, OnePointCorrection) {
  float c = one_point_correction(2.0, 25.3, 25.0);
  // The difference is taken in single precision: 25.3f - 25.0f is about 0.2999992, which gives
  // 1.7000008 rather than 1.7.
  EXPECT_EQ(c, float(2.0 - double(25.3f - 25.0f)));
  EXPECT_NEAR(c, 1.7, 1e-5);
  EXPECT_EQ(one_point_correction(1.0, 20, 20), 1.0f);
}

}  // namespace
}  // namespace qlx
