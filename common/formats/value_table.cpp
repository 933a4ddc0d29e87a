/*
 * Supplies the preset rows of the housekeeping slots and turns a slot's raw 32-bit word into a
 * number. number() decodes by kind alone, while reading() first turns away whatever is not a
 * measurement and then applies the slot's scaling to number()'s result. The error-code tests in
 * reading() match those in value_format.cpp, so the two have to change together.
 */
#include "common/formats/value_table.h"

#include <cstdio>
#include <cstring>

#include "common/core/binfield.h"

namespace qlx {

// The upper half of the flags picks a special format, so 0x10000 is FMT_DATE_2SEC and 0x90000 is
// FMT_TYPE_VERSION; the format text of such rows is empty because format_slot never gets to it.
const HkRow HK_TABLE[48] = {
    {"HK-GPS_LAT", 0, 1, "%g", "Lat"},
    {"HK-GPS_LNG", 0, 1, "%g", "Lng"},
    {"HKF32_2", 0, 1, "%g", "?"},
    {"HKF32_3", 0, 1, "%g", "?"},
    {"HKF32_4", 0, 1, "%g", "?"},
    {"HKF32_5", 0, 1, "%g", "?"},
    {"HKF32_6", 0, 1, "%g", "?"},
    {"HKF32_7", 0, 1, "%g", "?"},
    {"HKF32_8", 0, 1, "%g", "?"},
    {"HKF32_9", 0, 1, "%g", "?"},
    {"HKF32_10", 0, 1, "%g", "?"},
    {"HKF32_11", 0, 1, "%g", "?"},
    {"HKF32_12", 0, 1, "%g", "?"},
    {"HKF32_13", 0, 1, "%g", "?"},
    {"HKF32_14", 0, 1, "%g", "?"},
    {"(HKF32_15)", 0, 1, "%g", "?"},
    {"HK-MAX_MEM", 0, 1, "%d", "Bytes"},
    {"HK-READ_MEM", 0, 1, "%d", "Bytes"},
    {"HK-SAPOS_MEM", 0, 1, "%d", "Bytes"},
    {"HK-MEM_ADR", 0, 1, "%d", "Pos."},
    {"HKI32_4", 0, 1, "%d", "?"},
    {"HKI32_5", 0, 1, "%d", "?"},
    {"HKI32_6", 0, 1, "%d", "?"},
    {"HKI32_7", 0, 1, "%d", "?"},
    {"HK-AGE_ND", 0, 1, "%u", "sec"},
    {"HK-RTC-DEVICE", 0x10000, 1, "", "DateTime"},
    {"HK-FRAMECNT", 0, 1, "%u", "Frames"},
    {"HK-DONGLESNO", 0, 1, "$%06X", "USB-SNO"},
    {"HK-ENERGY_TICKS", 0, 1, "%u", "Ticks"},
    {"HK-SNO", 0, 1, "$%06X", "SNO"},
    {"HK-COOKIE", 0x20000, 1, "", "ParameterSet"},
    {"HK-RTC", 0x10000, 1, "", "DateTime"},
    {"HK-TEMP", 1, 0.01f, "%.2f", "oC"},
    {"HK-%rH", 1, 0.01f, "%.2f", "%rH"},
    {"HK-PRES", 1, 0.03814697265625f, "%.1f", "mBar"},
    {"HK-BATUSED", 1, 0.1f, "%.1f", "%BatUsed"},
    {"HK-EVENT", 0, 1, "%u", "Bits"},
    {"HK-NET", 0, 1, "$%X", "Net"},
    {"HKI16_6", 0, 1, "%u", "?"},
    {"HK-HNF_AC", 0, 1, "%u", "Flag"},
    {"HK-AGE_DEV", 1, 2, "%.0f", "sec"},
    {"HK-CODE", 0xA0000, 1, "", ""},
    {"HK-PERIOD", 1, 2, "%.0f", "sec"},
    {"HK-BAT", 1, 0.001f, "%.3f", "V"},
    {"HK-TYP_SW", 0x90000, 0, "", "Type_Ver"},
    {"HK-WAKE", 1, 2, "%.0f", "sec"},
    {"HK-NO", 0, 1, "%u", "No"},
    {"HK-SIGNAL", 0, 1, "%u", "Signal"},
};

// Signed kinds rely on raw being sign-extended to 32 bits already: 0xFFFFFFFF reads as -1, but
// 0x0000FFFF would read as 65535 even for VK_I16.
double ValueSlot::number() const {
  switch (kind) {
    case VK_F32:
      return double(f32_from_bits(raw));
    case VK_I16:
    case VK_I32:
      return double(int32_t(raw));
    default:
      return double(raw);
  }
}

// Leaves out untouched when it returns false. A signed 16-bit raw of 32000 to 32255 is an error
// code, but the same bits in a VK_U16 slot are an ordinary value.
bool ValueSlot::reading(double& out) const {
  if (kind == VK_NONE || (flags >> 16) != 0) return false;
  if (kind == VK_F32 && (raw & 0xFF000000u) == 0xFD000000u) return false;
  if (kind == VK_I16 && (raw & 0xFFFFFF00u) == 0x7D00u) return false;
  double v = number();
  // The offset is subtracted after the factor is applied: raw 100 with factor 0.5 and offset 40
  // gives 10.
  if (!(flags & FMT_SCALED))
    out = v;
  else if (factor == 0.01f && offset == 0)
    out = v / 100;  // hundredths: the number their text shows, not 0.01f's binary neighbour
  else
    out = double(factor) * v - double(offset);
  return true;
}

}  // namespace qlx
