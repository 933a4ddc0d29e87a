#pragma once
// The server list: one network interface per line, "PORT:HOST[:NAME[:...]]".
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace qlx {

// The entry text of one piece of the file, or nothing for a skipped piece.
std::optional<std::string> server_list_entry(std::string piece);
// The entries of an open file, in file order (read in pieces of at most 79 characters).
std::vector<std::string> server_list_read(FILE* f);
// The interface list shown to the user: the two fixed entries and the file's, sorted
// without regard to case.
std::vector<std::string> interface_list(const std::vector<std::string>& file_entries);

constexpr const char* IFACE_NONE = "(none)";
constexpr const char* IFACE_LOCAL = "(PC local)";

}  // namespace qlx
