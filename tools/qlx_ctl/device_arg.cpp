/*
 * Reads a DEVICE argument into net and serial, checking length and digits itself so that signs,
 * spaces and "0x" are refused and no value can overflow.
 */
#include "tools/qlx_ctl/device_arg.h"

#include <cctype>

namespace qlx::ctl {
namespace {

bool hex_number(const std::string& s, size_t max_digits, uint32_t& out) {
  if (s.empty() || s.size() > max_digits) return false;
  uint32_t v = 0;
  for (char c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    // The | 0x20 makes a capital letter small, so both cases count: "1F" gives 1 * 16 + 15 = 31.
    v = v * 16 +
        uint32_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  out = v;
  return true;
}

}  // namespace

std::optional<DeviceArg> parse_device(const std::string& text) {
  DeviceArg d;
  std::string serial = text;
  size_t colon = text.find(':');
  if (colon != std::string::npos) {
    uint32_t net = 0;
    // A colon demands a net: ":00A101" is refused and does not fall back to -1.
    if (!hex_number(text.substr(0, colon), 2, net)) return std::nullopt;
    d.net = int(net);
    serial = text.substr(colon + 1);
  }
  if (!serial.empty() && serial[0] == '#') serial.erase(0, 1);
  if (!hex_number(serial, 6, d.serial) || d.serial == 0) return std::nullopt;
  return d;
}

}  // namespace qlx::ctl
