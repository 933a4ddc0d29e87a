#pragma once
// The figures of one band scan: 128 signal levels (0 .. 255) across the dongle's band.
#include <cstdint>

namespace qlx {

constexpr int BAND_SAMPLES = 128;
// The interfaces a driver can have: a longer count from a report line is not believed.
constexpr int BAND_INTERFACES_MAX = 8;

// The average of the samples near their mean (within 5), so a single loud channel does not
// lift the noise floor; the mean itself counts once.
unsigned band_average(const uint8_t* samples);
bool band_overload(const uint8_t* samples);  // a sample at 255

// The reference levels of the chart and their colour class.
enum class BandLineColor { DarkGreen, Lime, Blue };
struct BandLine {
  int level;
  BandLineColor color;
};
constexpr BandLine BAND_LINES[] = {
    {220, BandLineColor::DarkGreen}, {200, BandLineColor::Lime}, {180, BandLineColor::Lime},
    {160, BandLineColor::Lime},      {140, BandLineColor::Lime}, {120, BandLineColor::Lime},
    {100, BandLineColor::DarkGreen}, {80, BandLineColor::Blue},  {60, BandLineColor::Blue},
};

}  // namespace qlx
