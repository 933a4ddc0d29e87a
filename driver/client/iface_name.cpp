/*
 * Splits interface names into kind, name, port and host, and builds file-name prefixes from them.
 * Both forms with a port go through split_port_host, and the prefix function parses its text
 * first.
 */
#include "driver/client/iface_name.h"

#include <cstdlib>

namespace qlx {

// "PORT:HOST..." with a port of 1..65535; the rest after the colon goes to host.
static bool split_port_host(const std::string& s, int& port, std::string& host) {
  size_t i = 0;
  long v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v <= 65535) v = v * 10 + (s[i++] - '0');
  // The loop stops once v passes 65535, so long digit runs cannot overflow: "999999:h" stops at
  // 99999 before another digit and is refused.
  if (i == 0 || i >= s.size() || s[i] != ':' || v < 1 || v > 65535) return false;
  port = int(v);
  host = s.substr(i + 1);
  return true;
}

InterfaceName parse_interface_name(const std::string& text) {
  InterfaceName r;
  if (text == LOCAL_INTERFACE) {
    r.kind = InterfaceName::Local;
    return r;
  }
  size_t tcp = text.find(" (TCP:");
  if (tcp != std::string::npos) {
    std::string rest = text.substr(tcp + 6);
    size_t close = rest.find(')');
    if (close != std::string::npos) rest.resize(close);
    if (split_port_host(rest, r.port, r.host) && !r.host.empty()) {
      r.kind = InterfaceName::Tcp;
      r.name = text.substr(0, tcp);
    }
    // Callers must test kind: "A (TCP:80:)" leaves port 80 set but kind None.
    return r;
  }
  if (split_port_host(text, r.port, r.host) && !r.host.empty()) r.kind = InterfaceName::Tcp;
  return r;
}

std::string interface_prefix(const std::string& text) {
  InterfaceName n = parse_interface_name(text);
  // Both port forms are Tcp, so the marker is searched again to tell them apart.
  if (n.kind == InterfaceName::Tcp && text.find(" (TCP:") != std::string::npos)
    return n.name + "_" + std::to_string(n.port) + "_" + n.host + "_";
  std::string out = text;
  for (char& c : out)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'z'))) c = '_';
  return out;
}

}  // namespace qlx
