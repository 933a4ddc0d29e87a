#pragma once
// A channel's scaling from reference values. The system reads a channel as
// value = measured * Multi - Offset (Multi = steilheit, Offset = offset); both computations
// first take a value of the present scaling back to the raw measured value.
#include <string>

namespace qlx {

struct ScalingResult {
  // 0 done; otherwise the scaling is unchanged and `message` says why (an Error).
  int error = 0;
  std::string message;
  double offset = 0, multi = 1;
};

// Two points: X1 and X2 read in the present scaling (offset, multi) should read Y1 and Y2.
// The four values are taken in single precision, as the device keeps them.
ScalingResult cali2_compute(double offset, double multi, double x1, double x2, double y1,
                            double y2);

// Tare: the channel reads `measured` and should read `nominal`. "Tare / Offset" (tapping
// false) gives a positive multiplier, "Tapping" a negative one.
ScalingResult tare_compute(double offset, double multi, double measured, double nominal,
                           bool tapping);

// The text of the Info the tare shows after a successful computation.
std::string tare_info_text(double offset, double multi, const ScalingResult& r, double measured,
                           double nominal, const char* unit);

}  // namespace qlx
