#pragma once
// Text <-> number for the edits of the parameter dialogs. A conversion that had to correct
// the user's text rewrites it with the value it took and counts one error, so the dialog can
// stop before it sends a value the user did not see.
#include <cstdint>
#include <string>

namespace qlx {

// The edit's text as a number in `base` (10 or 16), limited to min ... max. No number at the
// start gives 0 without complaint; characters after the number, or a value outside the
// limits, count an error and leave the corrected value in `text` ("%d", or "%X" for 16).
int64_t int_read(std::string& text, int64_t min, int base, int64_t max, int& errors);
// Whether the text begins with a number int_read takes (after blanks, a sign and, in base 16,
// "0x"); a text without one would be read as 0.
bool int_text_has_number(const std::string& text, int base);

// "0", "%e" beyond 110000 or below 0.01 in magnitude, else "%f".
std::string float_show(double v);

// The text as a number; the old value itself when the text is still float_show(old), so a
// value nobody touched is not rounded through its text. Characters after the number count
// an error and leave float_show of the number taken in `text`.
double float_read(std::string& text, double old, int& errors);

}  // namespace qlx
