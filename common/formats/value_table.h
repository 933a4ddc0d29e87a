#pragma once
// The decoder's table of measurable quantities: 112 channels and 48 housekeeping values.
#include <cstdint>

#include "common/formats/readout_tokens.h"

namespace qlx {

enum ValueKind : uint8_t {
  VK_NONE = 0,  // no value pending
  VK_F32 = 1,
  VK_I16 = 2,
  VK_U16 = 3,
  VK_I32 = 4,
  VK_U32 = 5,
};

// Special formats (bits 16..31 of the format flags)
constexpr uint32_t FMT_SCALED = 1;
constexpr uint32_t FMT_DATE_2SEC = 1;
constexpr uint32_t FMT_DATE_SEC = 2;
constexpr uint32_t FMT_TYPE_VERSION = 9;
constexpr uint32_t FMT_MODEM_STATUS = 10;

struct ValueSlot {
  uint8_t kind = VK_NONE;
  bool seen = false;     // a CSV column: it held a value in some reading of the file
  uint8_t fmt_code = 0;  // the format below, recognised once (see value_format.cpp)
  uint8_t fast = 0;      // SLOT_FAST_*: how a CSV field of this slot can be written quickly
  uint32_t raw = 0;      // the pending value (float bits for VK_F32)
  uint32_t flags = 0;    // bit 0 scaled; bits 16..31 special format
  float offset = 0;
  float factor = 1;
  char format[16] = {};
  char name[20] = {};
  char unit[16] = {};

  // The value as a number (floats, signed and unsigned integers).
  double number() const;
  // The value as it reads in the slot's scaling, as its text shows it; false when the slot
  // holds no value, an error code in place of one, or a date, version or modem state.
  bool reading(double& out) const;
};

constexpr uint8_t SLOT_FAST_NONE = 0;
constexpr uint8_t SLOT_FAST_CENTI = 1;  // 16-bit hundredths with "%.2f"
constexpr uint8_t SLOT_FAST_G = 2;      // unscaled float with "%g"
constexpr uint8_t SLOT_FAST_PLAIN = 3;  // unscaled, no format: floats "%g", integers decimal

// Sets a slot's printf format (cut to 15 characters).
void slot_set_format(ValueSlot& s, const char* format);

// The housekeeping rows: name, flags, factor, format, unit of slot 112 + i.
struct HkRow {
  const char* name;
  uint32_t flags;
  float factor;
  const char* format;
  const char* unit;
};
extern const HkRow HK_TABLE[48];

}  // namespace qlx
