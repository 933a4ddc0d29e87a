/*
 * Turns the user's interface options into the one entry text that names the interface. A non-empty
 * --tcp wins over --iface, and a failure leaves its reason in error.
 */
#include "tools/qlx_ctl/iface_choice.h"

#include <strings.h>

#include <cstdlib>

#include "driver/client/iface_name.h"

namespace qlx::ctl {

std::string interface_short_name(const std::string& entry) {
  size_t at = entry.find(" (TCP:");
  return at == std::string::npos ? entry : entry.substr(0, at);
}

std::optional<std::string> resolve_interface(const std::string& iface, const std::string& tcp,
                                             const std::vector<std::string>& server_entries,
                                             std::string& error) {
  if (!tcp.empty()) {
    size_t colon = tcp.rfind(':');
    std::string host = colon == std::string::npos ? "" : tcp.substr(0, colon);
    std::string port = colon == std::string::npos ? "" : tcp.substr(colon + 1);
    char* end = nullptr;
    long p = port.empty() ? 0 : std::strtol(port.c_str(), &end, 10);
    // A colon left in the host, characters after the number or a missing port all fail here; end
    // stays null when there was no port to parse.
    if (host.empty() || host.find(':') != std::string::npos || !end || *end || p < 1 || p > 65535) {
      error = "--tcp wants HOST:PORT (port 1 to 65535), not '" + tcp + "'";
      return std::nullopt;
    }
    // Printed from the parsed number, so "hostA:05000" becomes "5000:hostA".
    return std::to_string(p) + ":" + host;
  }
  if (iface.empty() || iface == LOCAL_INTERFACE) return std::string(LOCAL_INTERFACE);
  // Whole entries are compared first, so an exact match beats an earlier entry that shares only
  // the short name.
  for (const std::string& e : server_entries)
    if (e == iface) return e;
  for (const std::string& e : server_entries)
    if (strcasecmp(interface_short_name(e).c_str(), iface.c_str()) == 0) return e;
  if (parse_interface_name(iface).kind == InterfaceName::Tcp) return iface;
  error = "no interface '" + iface + "' (\"(PC local)\", an entry of serverlist.ini, or PORT:HOST)";
  return std::nullopt;
}

}  // namespace qlx::ctl
