/*
 * Undoes the present scaling with raw = (value + offset) / multi, then solves for a multiplier and
 * offset that give the wanted readings. Near-zero divisors are refused before use.
 */
#include "common/formats/channel_scaling.h"

#include <cmath>
#include <cstdio>

namespace qlx {

namespace {

bool near_zero(double v, double limit) {
  return -limit < v && v < limit;
}

// The result keeps the default offset 0 and multi 1, not the present scaling, so callers check
// error before using them.
ScalingResult refused(const char* why) {
  ScalingResult r;
  r.error = -1;
  r.message = why;
  return r;
}

}  // namespace

ScalingResult cali2_compute(double offset, double multi, double x1, double x2, double y1,
                            double y2) {
  double X1 = float(x1), X2 = float(x2), Y1 = float(y1), Y2 = float(y2);
  if (near_zero(multi, 1e-9)) return refused("Multi too small");
  double r1 = (X1 + offset) / multi, r2 = (X2 + offset) / multi;
  double dr = r2 - r1, dy = Y2 - Y1;
  if (near_zero(dr, 1e-9)) return refused("Difference X2-X1 too small");
  // Multi 0 would make the channel read -Offset whatever it measures.
  if (near_zero(dy, 1e-9)) return refused("Difference Y2-Y1 very small");
  ScalingResult r;
  // With offset 0 and multi 1, readings 10 and 20 that should be 0 and 100 give multi 10 and
  // offset 100.
  r.multi = dy / dr;
  r.offset = r.multi * r1 - Y1;
  return r;
}

ScalingResult tare_compute(double offset, double multi, double measured, double nominal,
                           bool tapping) {
  if (near_zero(multi, 0.0001)) return refused("Out of Range");
  ScalingResult r;
  // Only the sign may change. Tapping with multi 1, offset 0, measured 5 and nominal 0 gives multi
  // -1 and offset -5.
  r.multi = (tapping && multi > 0) || (!tapping && multi < 0) ? -multi : multi;
  double raw = (measured + offset) / multi;
  r.offset = raw * r.multi - nominal;
  return r;
}

std::string tare_info_text(double offset, double multi, const ScalingResult& r, double measured,
                           double nominal, const char* unit) {
  char buf[400];
  std::snprintf(buf, sizeof buf,
                "Shift Values by %f %s\n(Offset from %f to %f %s, Multi from %f to %f)\n\n"
                "Transfer new Settings!",
                nominal - measured, unit, offset, r.offset, unit, multi, r.multi);
  return buf;
}

}  // namespace qlx
