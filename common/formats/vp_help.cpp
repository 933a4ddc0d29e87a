/*
 * Looks up sensor types, converts measuring periods between two-second counts and readable units,
 * and estimates when a logger's memory and battery will run out. For the estimates,
 * identify_values_extract has the decoder fill its slot table and copies the housekeeping slots
 * into an IdentifyValues; estimates_compute then combines that with the settings in a DNode. The
 * overloads without arguments work on shared static objects, so the extraction has to run first
 * for the estimates to reflect the current frame.
 */
#include "common/formats/vp_help.h"

#include <ctime>

#include "common/core/log.h"
#include "common/core/time98.h"
#include "common/formats/readout_decoder.h"

namespace qlx {

using namespace readout;

namespace {

struct TypeRow {
  uint32_t code;
  const char* name;
  uint32_t caps;
};

// The code is the key, not the name: 101 and 139 share one name but differ in caps. type_codes
// hands the codes out in the order of these rows.
const TypeRow TYPES[] = {
    {1, "Temperature (Platinum)", 0},
    {2, "Temperature", 0},
    {3, "Humidity", 0},
    {4, "Analog (Universal)", 0x0400},
    {10, "GPS Lat", 0x0500},
    {11, "GPS Lng", 0x0500},
    {12, "GPS Speed", 0x0500},
    {13, "GPS Dir", 0x0500},
    {14, "GPS Fixtime", 0x0500},
    {15, "GPS Radius", 0x0500},
    {100, "Wireless Sensor (Live)", 0x0700},
    {101, "2W Load Cell V1.0", 0x1200},
    {110, "Remote Logger (Main File only)", 0x0600},
    {111, "Remote Logger (Both Files)", 0x0600},
    {112, "Remote Logger (Logger File only)", 0x0600},
    {120, "SDI12 Sensor", 0x0700},
    {139, "2W Load Cell V1.0", 0x1300},
    {140, "2W Temperature (PT1K)", 0x1200},
    {141, "2W Counter (32 Bit)", 0x1300},
    {142, "2W Pressure/Temperature (K-LD)", 0x1300},
    {143, "2W Baro/Temperature (MEAS)", 0x1300},
    {144, "2W Temperature/Humidity (SHT)", 0x1300},
    {145, "2W Temperature (HiPrec MEAS)", 0x1200},
    {146, "2W Temp./Volt./Current (PT100/mV/mA)", 0x1300},
    {147, "2W Temperature PT100 (High Prec.)", 0x1300},
    {148, "2W Temperature (PT1K+Int.)", 0x1300},
    {149, "2W (Wind-)Speed/Direction", 0x1300},
    {150, "2W Multi (16*4 Bit, 0.7sec)", 0x1300},
    {151, "2W Counter (16 Bit)", 0x1200},
    {152, "oC (HC2)", 0},
    {153, "%rH (HC2)", 0},
    {155, "Temperature (DS)", 0x0800},
};
constexpr int TYPE_COUNT = int(sizeof TYPES / sizeof TYPES[0]);

const TypeRow* find_type(uint32_t code) {
  for (const TypeRow& t : TYPES)
    if (t.code == code) return &t;
  return nullptr;
}

// Clamps before the cast, because converting a double outside the range of uint32_t is undefined.
// Far-off times therefore all end at 4294967280.
uint32_t limit_time(double t) {
  return t > 4294967280.0 ? 4294967280u : t < 0 ? 0u : uint32_t(t);
}

}  // namespace

const char* type_name(uint32_t code) {
  const TypeRow* t = find_type(code);
  return t ? t->name : "(unknown)";
}

uint32_t type_caps(uint32_t code) {
  const TypeRow* t = find_type(code);
  return t ? t->caps : 0;
}

// The list is static and refilled with the same codes on each call, so the pointer stays valid and
// the caller must not free it.
int type_codes(const uint32_t** codes) {
  static uint32_t list[TYPE_COUNT];
  for (int i = 0; i < TYPE_COUNT; ++i) list[i] = TYPES[i].code;
  *codes = list;
  return TYPE_COUNT;
}

// Picks the largest unit that divides the period without a remainder: 1800 counts are 3600 s and
// give 1 h, while 45 counts are 90 s and stay 90 sec. Zero is reported as 0 sec. Either output
// pointer may be null.
uint32_t period_to_unit(uint32_t period_2sec, int* unit_index, const char** unit_text) {
  uint64_t s = uint64_t(period_2sec) * 2;
  int idx = 0;
  uint64_t v = s;
  if (s != 0 && s % 3600 == 0) {
    idx = 2;
    v = s / 3600;
  } else if (s != 0 && s % 60 == 0) {
    idx = 1;
    v = s / 60;
  }
  static const char* units[3] = {"sec", "min", "h"};
  if (unit_index) *unit_index = idx;
  if (unit_text) *unit_text = units[idx];
  return uint32_t(v);
}

// Odd seconds round up to the next two-second count, so 5 sec becomes 3 counts, or 6 s. An index
// other than 1 or 2 means seconds, and results too large for 32 bits are capped.
uint32_t unit_to_period(uint32_t value, int unit_index) {
  uint64_t s = unit_index == 2   ? uint64_t(value) * 3600
               : unit_index == 1 ? uint64_t(value) * 60
                                 : value;
  uint64_t p = (s + 1) / 2;
  return p > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(p);
}

IdentifyValues& identify_values() {
  static IdentifyValues v;
  return v;
}

DeviceEstimates& device_estimates() {
  static DeviceEstimates e;
  return e;
}

// pc_time does not come from the frame, so it is carried across the reset of out. The slots are
// copied whatever frame_decode returns; the caller has to check the result.
int identify_values_extract(Decoder& dec, IdentifyValues& out) {
  uint32_t pc_time = out.pc_time;
  out = IdentifyValues();
  out.pc_time = pc_time;
  dec.table_clear();
  dec.table_defaults();
  int r = dec.frame_decode();
  struct Map {
    int slot;
    IdInt IdentifyValues::*field;
  };
  static const Map ints[] = {
      {SLOT_HK_MAX_MEM, &IdentifyValues::max_mem},
      {SLOT_HK_READ_MEM, &IdentifyValues::read_mem},
      {SLOT_HK_SAPOS_MEM, &IdentifyValues::sapos_mem},
      {SLOT_HKI32_7, &IdentifyValues::arm_version},
      {SLOT_HK_ENERGY_TICKS, &IdentifyValues::energy_ticks},
      {SLOT_HK_SNO, &IdentifyValues::sno},
      {SLOT_HK_COOKIE, &IdentifyValues::cookie},
      {SLOT_HK_RTC, &IdentifyValues::rtc},
      {SLOT_HK_TEMP, &IdentifyValues::temp},
      {SLOT_HK_RH, &IdentifyValues::rh},
      {SLOT_HK_PRES, &IdentifyValues::pres},
      {SLOT_HK_BATUSED, &IdentifyValues::batused},
      {SLOT_HK_AGE_DEV, &IdentifyValues::age_dev},
      {SLOT_HK_CODE, &IdentifyValues::code},
      {SLOT_HK_PERIOD, &IdentifyValues::period},
      {SLOT_HK_BAT, &IdentifyValues::bat},
      {SLOT_HK_TYP_SW, &IdentifyValues::typ_sw},
      {SLOT_HK_WAKE, &IdentifyValues::wake},
  };
  for (const Map& m : ints) {
    const ValueSlot& v = dec.slot[m.slot];
    if (v.kind == VK_NONE) continue;
    IdInt& f = out.*(m.field);
    f.present = true;
    // Values are stored unscaled: a temperature of 21.50 arrives as 2150. Signed kinds pass
    // through int32_t to keep their sign, so 0xFFFFFFFF becomes -1 as VK_I32 but 4294967295 as
    // VK_U32.
    f.value = (v.kind == VK_I16 || v.kind == VK_I32) ? int64_t(int32_t(v.raw)) : int64_t(v.raw);
    ++out.count;
  }
  IdFloat* floats[2] = {&out.gps_lat, &out.gps_lng};
  // Relies on the longitude slot directly following the latitude slot.
  for (int i = 0; i < 2; ++i) {
    const ValueSlot& v = dec.slot[SLOT_HK_GPS_LAT + i];
    if (v.kind == VK_NONE) continue;
    floats[i]->present = true;
    floats[i]->value = v.number();
    ++out.count;
  }
  // The type sits above the low byte, the version in it: 0x8C12 gives type 140 and version 0x12,
  // which format_slot prints as V1.2.
  if (out.typ_sw.present) {
    out.sw_type = uint32_t(out.typ_sw.value) >> 8;
    out.sw_version = uint32_t(out.typ_sw.value) & 0xFF;
  }
  // The values stay in the table for callers that print them; the next decode clears them.
  return r;
}

int identify_values_extract() {
  return identify_values_extract(decoder(), identify_values());
}

// Interpolates linearly between koeffs[11], the voltage at 100 % used, and koeffs[12], the voltage
// at 0 %. With 3 V and 4 V, a reading of 3.25 V gives 75. Voltages above the upper one give 0,
// those below the lower one more than 100. Implausible limits return false and leave *used alone.
bool battery_used_measured(const DNode& node, double volt, double* used) {
  double a = node.os.koeffs[11], b = node.os.koeffs[12];
  if (!(a > 0.5 && a < 24 && b > 1 && b < 24 && a < b)) return false;
  double u = (b - volt) / (b - a) * 100.0;
  *used = u < 0 ? 0 : u;
  return true;
}

void estimates_compute(const DNode& d, const IdentifyValues& iv, DeviceEstimates& e, uint32_t now) {
  e = DeviceEstimates();
  uint32_t nch = d.os.anz_lkan < uint32_t(PAR_CHANNELS) ? d.os.anz_lkan : PAR_CHANNELS;
  for (uint32_t i = 0; i < nch; ++i)
    if (d.channel[i].action & ACTION_LOG)
      e.channel_bytes += d.os.device_typ < DEVICE_TYP_I16 ? 5 : 3;
  e.hk_bytes = 5;
  for (int b = 0; b < 4; ++b)
    if (d.user.hk_bits & (1u << b)) e.hk_bytes += 3;
  e.live_hk_bytes = ((d.user.hk_bits & 0x20) ? 3 : 0) + ((d.user.hk_bits & 0x40) ? 3 : 0) +
                    ((d.user.hk_bits & 0x80) ? 5 : 0);
  if (d.user.hkd_reload_value == 0)
    assertion_failed("d_node.user.hkd_reload_value", __FILE__, __LINE__);
  // Housekeeping bytes are spread over hkd_reload_value readings, and a tenth is added on top.
  // With 11 housekeeping bytes, a reload value of 10 and 12 channel bytes this gives (1.1 + 12) *
  // 1.1 = 14.41. The alarm figure below charges the housekeeping in full to each reading: (12 +
  // 11) * 1.1 = 25.3.
  double per_normal =
      (double(e.hk_bytes) / double(d.user.hkd_reload_value) + e.channel_bytes) * 1.1;
  if (per_normal < 1) per_normal = 1;
  double per_alarm = (double(e.channel_bytes) + e.hk_bytes) * 1.1;
  e.bytes_per_reading = per_normal;
  int64_t max_mem = iv.max_mem.present ? iv.max_mem.value : 0;
  int64_t used_mem = iv.sapos_mem.present ? iv.sapos_mem.value : 0;
  int64_t free_mem = max_mem - used_mem;
  if (free_mem < 0) free_mem = 0;
  // A negative fill position would make the free memory exceed the total, hence the upper bound.
  if (free_mem > max_mem) free_mem = max_mem < 0 ? 0 : max_mem;
  e.readings_normal = uint32_t(double(free_mem) / per_normal);
  e.readings_alarm = uint32_t(double(free_mem) / per_alarm);
  e.mem_full_normal = limit_time(double(d.user.periode_2sec) * 2 * e.readings_normal + now);
  e.mem_full_alarm = d.user.periode_alarm
                         ? limit_time(double(d.user.periode_alarm) * 2 * e.readings_alarm + now)
                         : 0;
  const DNodeGsmEtal& g = d.gsm_etal;
  e.capacity = double(g.battery_total) * g.tick_uas / 3600000.0;
  e.used = iv.energy_ticks.present && g.battery_total
               ? float(double(iv.energy_ticks.value) / g.battery_total * 100.0)
               : 0.0f;
  // Above 100 % the difference turns negative, and casting that to an unsigned type would be
  // undefined.
  uint32_t remaining = e.used > 100 ? 0 : uint32_t((1.0 - e.used / 100.0) * g.battery_total);
  // Battery ticks per period: a share that grows with the length of the period plus a fixed cost
  // per measurement. The minimum of 1 keeps the integer division below from dividing by zero.
  uint32_t tpp = uint32_t((g.sec2_sleep + g.en3_zfp * 0.1) * d.user.periode_2sec + g.energy_meas);
  if (tpp == 0) tpp = 1;
  // Counts whole periods only: 750000 remaining ticks at 300 per period are 2500 periods, which at
  // 30 counts (60 s) end 150000 s after now.
  e.bat_empty_normal = limit_time(double(d.user.periode_2sec) * 2 * (remaining / tpp) + now);
  if (d.user.periode_alarm) {
    uint32_t tpa =
        uint32_t((g.sec2_sleep + g.en3_zfp * 0.2) * d.user.periode_alarm + g.energy_meas);
    if (tpa == 0) tpa = 1;
    e.bat_empty_alarm = limit_time(double(d.user.periode_alarm) * 2 * (remaining / tpa) + now);
  }
}

void estimates_compute() {
  // The estimated times share the base of now, so the Unix time is shifted by TIME98_OFFSET first.
  estimates_compute(par_state().d_node, identify_values(), device_estimates(),
                    uint32_t(std::time(nullptr)) - TIME98_OFFSET);
}

}  // namespace qlx
