#pragma once
// Which interface a command talks to, from --iface, --tcp and the entries of the server list.
#include <optional>
#include <string>
#include <vector>

namespace qlx::ctl {

// --tcp HOST:PORT becomes the entry text "PORT:HOST"; --iface takes "(PC local)", an entry
// of the server list by its whole text or by its name (without regard to case), or
// PORT:HOST. Neither: "(PC local)". Nothing, with the reason in error, when the name is
// unknown or the address malformed.
std::optional<std::string> resolve_interface(const std::string& iface, const std::string& tcp,
                                             const std::vector<std::string>& server_entries,
                                             std::string& error);

// The name part of an entry ("Lab_1" of "Lab_1 (TCP:5000:hostA)"), else the entry itself;
// used in tables and file records.
std::string interface_short_name(const std::string& entry);

}  // namespace qlx::ctl
