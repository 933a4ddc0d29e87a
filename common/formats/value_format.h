#pragma once
// Texts of values: error codes, modem states, and the fast printf-equivalent formatting used
// on every CSV field.
#include <cstddef>
#include <cstdint>

namespace qlx {

// "NoSensor", ..., or "Err_%u" written into buf (at least 16 bytes); returns the text.
const char* value_error_name(uint32_t code, char* buf);
// The modem state of an HK-CODE value, into buf (at least 48 bytes); returns the text.
const char* modem_status_name(uint32_t code, char* buf);

struct ValueSlot;
// A value that stands for a measuring error rather than a measurement ("(NoSensor)"): true
// and its code.
bool value_error_code(const ValueSlot& v, uint32_t* code);
// The SLOT_FAST_* kind of a slot's formatting.
uint8_t slot_fast_kind(const ValueSlot& s);

// printf-equivalent conversions into buf (at least 40 bytes: the fast paths write whole words
// past the text); return the length of the text.
size_t fmt_g(double v, char* buf);                    // "%g"
size_t fmt_fixed(double v, int decimals, char* buf);  // "%.Nf"
size_t fmt_int(int64_t v, char* buf);                 // "%d"
// "%.2f" of 0.01f * v for a 16-bit v (exact: the product never comes near a half).
size_t fmt_centi(int32_t v, char* buf);
size_t fmt_hex(uint32_t v, int width, char* buf);  // "%0NX" (width 0: "%X")

}  // namespace qlx
