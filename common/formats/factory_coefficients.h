#pragma once
// The production values of a logger: its serial number and its 16 coefficients, as the
// coefficients dialog edits them.
#include <cstdint>
#include <string>

#include "common/formats/d_node.h"

namespace qlx {

constexpr uint32_t SERIAL_MIN = 0x000010, SERIAL_MAX = 0xFFFFFE;
constexpr uint32_t SERIAL_NONE = 0xFFFFFF;  // a logger that has not been given one yet
constexpr uint32_t ONE_POINT_DEVICE_TYPE = 110;

// The texts of the dialog's edits.
struct CoefficientTexts {
  std::string serial;  // hexadecimal
  std::string coeff[16];
};

// The texts a parameter set is shown with.
CoefficientTexts coefficient_texts(const DNodeOs& os);
// Stores the edited texts: the serial number, and each coefficient whose text differs from
// the text of its present value (an untouched one keeps its exact value). On a serial number
// outside 000010..FFFFFE or a coefficient that is not a number nothing is stored: -1 with the
// Error text. 0 on success.
int coefficients_store(DNodeOs& os, const CoefficientTexts& t, std::string& error);

// The one-point correction of coefficient 1: the value that makes a reading of `actual` read
// `set`, in single precision.
float one_point_correction(double coeff1, double actual, double set);

}  // namespace qlx
