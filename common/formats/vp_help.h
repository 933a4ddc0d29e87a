#pragma once
// What the windows need to know about a logger beside its raw parameter set: the sensor-type
// catalogue, periods in display units, the housekeeping values of an identify reply, and the
// estimates of memory full and battery empty.
#include <cstdint>

#include "common/formats/d_node.h"

namespace qlx {

class Decoder;

// Capability bits of a sensor type
constexpr uint32_t CAP_SRC_INDEX = 0x0100;
constexpr uint32_t CAP_SNO24 = 0x0200;
constexpr uint32_t CAP_MESSBITS = 0x0400;
constexpr uint32_t CAP_X8 = 0x0800;   // 8 extra bytes at x[8 * channel], decimal
constexpr uint32_t CAP_X16 = 0x1000;  // 16 extra bytes at x[16 * channel], hexadecimal

// "(unknown)" and 0 for codes not in the catalogue.
const char* type_name(uint32_t code);
uint32_t type_caps(uint32_t code);
// Codes of the catalogue, in ascending order (for choosers).
int type_codes(const uint32_t** codes);

// A period in 2-second units as hours (index 2, "h"), minutes (1, "min") or seconds (0,
// "sec"), whichever divides it; 0 gives 0 sec.
uint32_t period_to_unit(uint32_t period_2sec, int* unit_index = nullptr,
                        const char** unit_text = nullptr);
// Back to 2-second units, rounding odd seconds up.
uint32_t unit_to_period(uint32_t value, int unit_index);

struct IdInt {
  bool present = false;
  int64_t value = 0;
};
struct IdFloat {
  bool present = false;
  double value = 0;
};

// Housekeeping values of an identify (or measurement) reply, as the decoder stored them.
struct IdentifyValues {
  uint32_t pc_time = 0;  // time98 of the identify, set by the caller
  IdFloat gps_lat, gps_lng;
  IdInt max_mem, read_mem, sapos_mem, arm_version /* HKI32_7 */, energy_ticks, sno, cookie, rtc,
      temp, rh, pres, batused, age_dev, code, period, bat, typ_sw, wake;
  uint32_t sw_type = 0, sw_version = 0;  // HK-TYP_SW high and low byte
  int count = 0;                         // values present
};

struct DeviceEstimates {
  uint32_t channel_bytes = 0;
  uint32_t live_hk_bytes = 0;
  uint32_t hk_bytes = 0;
  uint32_t readings_normal = 0, readings_alarm = 0;
  double bytes_per_reading = 0;  // normal, as the readings above count it
  double capacity = 0;           // mAh
  float used = 0;                // percent
  uint32_t mem_full_normal = 0, mem_full_alarm = 0;
  uint32_t bat_empty_normal = 0, bat_empty_alarm = 0;
};

IdentifyValues& identify_values();
DeviceEstimates& device_estimates();

// Decodes the live frame in dec.frame (after resetting the value table) and copies the
// housekeeping values listed above. Returns the frame decoder's result: 0 when the frame
// decoded, its negative code otherwise (values decoded before a fault are still copied).
int identify_values_extract(Decoder& dec, IdentifyValues& out);
int identify_values_extract();  // the program-wide decoder and values

// The battery used in percent from its voltage and the set's "empty" and "full" voltages
// (os.koeffs[11], [12]), at least 0; false when those are not usable.
bool battery_used_measured(const DNode& node, double volt, double* used);

// Fills the estimates from a parameter set and the identify values; `now` is time98.
void estimates_compute(const DNode& node, const IdentifyValues& iv, DeviceEstimates& out,
                       uint32_t now);
void estimates_compute();  // program-wide d_node, values and estimates, the PC clock

}  // namespace qlx
