#pragma once
// The parts of a logger file's name that the programs rely on: the name without its folder,
// and the serial number it begins with ("00A101_....").
#include <cstdint>
#include <string>

namespace qlx {

// The name after the last "/" (or "\" in a name written on another system).
std::string file_name_of(const std::string& path);
// The serial number of a name beginning with hex digits and "_"; false (and 0) otherwise.
bool serial_from_file_name(const std::string& path, uint32_t* serial);

}  // namespace qlx
