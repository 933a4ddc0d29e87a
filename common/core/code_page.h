#pragma once
// The loggers keep their texts (names, units, network settings) in one 8-bit code page, the
// Western European one of the PC programs that first wrote them (Windows-1252). Texts that
// come from users or go to other programs are UTF-8; these are the crossings.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qlx {

// True when the bytes are well-formed UTF-8 (ASCII included).
bool is_utf8(std::string_view s);

// Device text as UTF-8. Every byte has a character, so nothing is lost.
std::string device_to_utf8(std::string_view s);
void device_to_utf8_append(std::string_view s, std::string& out);

// A unit of a device as people write it in UTF-8: the loggers' "oC" is "°C".
std::string unit_to_utf8(std::string_view device_unit);

// Text of mixed origin (lines of a conversion, a CSV file): taken as UTF-8 when it is
// well-formed UTF-8, else as device text.
std::string text_to_utf8(std::string_view s);

// UTF-8 text in the device code page. False when a character has no place there (or the
// bytes are not UTF-8); *bad then names the first such character, as UTF-8. The byte 0xFF
// ends a device text, so its character cannot be stored either.
bool utf8_to_device(std::string_view s, std::string* out, std::string* bad = nullptr);

// Text given by a user for a device field: UTF-8 is converted, anything that is not UTF-8 is
// taken as device text already. False (and *bad) as utf8_to_device.
bool input_to_device(std::string_view s, std::string* out, std::string* bad = nullptr);

}  // namespace qlx
