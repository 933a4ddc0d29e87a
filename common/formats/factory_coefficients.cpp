/*
 * Turns the serial number and the coefficients into edit texts and back. Storing puts every entry
 * through its check into local arrays first and touches the parameter set only after the last one,
 * so a refused text leaves it as it was.
 */
#include "common/formats/factory_coefficients.h"

#include <cstdio>

#include "common/formats/field_convert.h"
#include "common/formats/number_text.h"

namespace qlx {

CoefficientTexts coefficient_texts(const DNodeOs& os) {
  CoefficientTexts t;
  char buf[16];
  // The mask drops the top byte, so the text has exactly six digits.
  std::snprintf(buf, sizeof buf, "%06X", unsigned(os.serno & 0xFFFFFF));
  t.serial = buf;
  for (int i = 0; i < 16; ++i) t.coeff[i] = float_show(os.koeffs[i]);
  return t;
}

int coefficients_store(DNodeOs& os, const CoefficientTexts& t, std::string& error) {
  int64_t serial = -1;
  if (!integer_from_text(t.serial, 16, serial) || serial < SERIAL_MIN || serial > SERIAL_MAX) {
    char buf[120];
    if (serial >= 0 && serial <= 0xFFFFFFFF)
      std::snprintf(buf, sizeof buf, "Serial No. #%06X not allowed!\nAllowed: 000010..FFFFFE",
                    unsigned(serial));
    else
      std::snprintf(buf, sizeof buf, "Serial No. #%s not allowed!\nAllowed: 000010..FFFFFE",
                    t.serial.c_str());
    error = buf;
    return -1;
  }
  double values[16];
  bool changed[16];
  for (int i = 0; i < 16; ++i) {
    changed[i] = t.coeff[i] != float_show(os.koeffs[i]);
    if (changed[i] && !number_from_text(t.coeff[i], values[i])) {
      error = "Invalid Value 'Coeff #" + std::to_string(i + 1) + "'";
      return -1;
    }
  }
  os.serno = uint32_t(serial);
  for (int i = 0; i < 16; ++i)
    if (changed[i]) os.koeffs[i] = double(float(values[i]));
  return 0;
}

float one_point_correction(double coeff1, double actual, double set) {
  // With coeff1 0.5, actual 21.5 and set 20, d is 1.5 and the result -1.0: a reading that is too
  // high lowers the coefficient.
  float d = float(actual) - float(set);
  return float(coeff1 - double(d));
}

}  // namespace qlx
