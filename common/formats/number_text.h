#pragma once
// Numbers typed by the user: the whole text must be the number (blanks around it allowed),
// read the same whatever locale the program runs in.
#include <cstdint>
#include <string>
#include <string_view>

namespace qlx {

// A finite decimal floating-point number ("12.5", "-1e-3", "+4"); false for anything else,
// a decimal comma included.
bool number_from_text(std::string_view text, double& out);
// An integer in base 10 or 16 (no "0x" prefix); a leading "-" is taken in base 10 only.
bool integer_from_text(std::string_view text, int base, int64_t& out);

// The refusal of a text where a number belongs: "NAME: 'TEXT' is not a number!".
std::string not_a_number_text(std::string_view name, std::string_view text);

}  // namespace qlx
