/*
 * Cuts the folder off a path and reads the leading hex digits of what remains as a serial number.
 */
#include "common/formats/file_names.h"

#include <cctype>

namespace qlx {

std::string file_name_of(const std::string& path) {
  size_t s = path.find_last_of('/');
  if (s == std::string::npos) s = path.find_last_of('\\');
  return s == std::string::npos ? path : path.substr(s + 1);
}

bool serial_from_file_name(const std::string& path, uint32_t* serial) {
  std::string name = file_name_of(path);
  size_t i = 0;
  uint32_t v = 0;
  // Eight digits fill v exactly; a ninth one ends the loop and fails the '_' test.
  while (i < name.size() && i < 8 && std::isxdigit(static_cast<unsigned char>(name[i]))) {
    char c = name[i];
    v = v * 16 + uint32_t(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    ++i;
  }
  bool ok = i > 0 && i < name.size() && name[i] == '_';
  *serial = ok ? v & 0xFFFFFFu : 0;
  return ok;
}

}  // namespace qlx
