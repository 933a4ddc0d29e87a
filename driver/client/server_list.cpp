/*
 * Turns lines of port, host and optional name into the texts of a sorted interface list.
 * server_list_read cuts the file into pieces and keeps those for which server_list_entry gives a
 * text; interface_list then adds the two fixed entries and sorts.
 */
#include "driver/client/server_list.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qlx {

// "4001:gate:Lab 2:x" becomes "Lab (TCP:4001:gate)", while "4001:gate" stays as it is. A fourth
// field is dropped.
std::optional<std::string> server_list_entry(std::string piece) {
  if (piece.size() < 2 || piece[0] == '#') return std::nullopt;
  if (piece.find(':') == std::string::npos) return std::nullopt;
  while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r')) piece.pop_back();
  size_t c1 = piece.find(':');
  size_t c2 = piece.find(':', c1 + 1);
  std::string port = piece.substr(0, c1);
  std::string host =
      piece.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1);
  std::string name;
  if (c2 != std::string::npos) {
    size_t c3 = piece.find(':', c2 + 1);
    name = piece.substr(c2 + 1, c3 == std::string::npos ? std::string::npos : c3 - c2 - 1);
    // A name is one word; what follows a blank is not part of it.
    size_t blank = name.find_first_of(" \t");
    if (blank != std::string::npos) name.erase(blank);
  }
  std::string text = port + ":" + host;
  if (name.empty()) return text;
  return name + " (TCP:" + text + ")";
}

std::vector<std::string> server_list_read(FILE* f) {
  std::vector<std::string> out;
  char buf[80];
  while (std::fgets(buf, sizeof buf, f)) {
    if (auto e = server_list_entry(std::string(buf, std::strlen(buf)))) out.push_back(*e);
  }
  return out;
}

std::vector<std::string> interface_list(const std::vector<std::string>& file_entries) {
  std::vector<std::string> all{IFACE_NONE, IFACE_LOCAL};
  all.insert(all.end(), file_entries.begin(), file_entries.end());
  // Entries that differ only in case keep their order, and duplicates stay. The bytes are compared
  // as unsigned char because tolower is undefined for negative values other than EOF.
  std::stable_sort(all.begin(), all.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
  });
  return all;
}

}  // namespace qlx
