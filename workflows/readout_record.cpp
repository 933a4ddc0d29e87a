#include "workflows/readout_record.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "common/core/file_replace.h"

namespace qlx {

std::string readout_record_path(const std::string& qlb_path) {
  return qlb_path + ".json";
}

std::string iso8601_utc(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

int readout_record_write(const std::string& qlb_path, const ReadoutFacts& r) {
  auto sha = file_sha256(qlb_path);
  if (!sha) return -1;
  char serial[8], net[4];
  std::snprintf(serial, sizeof serial, "%06X", r.serial & 0xFFFFFFu);
  std::snprintf(net, sizeof net, "%02X", unsigned(r.net & 0xFF));
  size_t slash = qlb_path.find_last_of('/');
  nlohmann::json doc = {
      {"file", slash == std::string::npos ? qlb_path : qlb_path.substr(slash + 1)},
      {"serial", serial},
      {"net", net},
      {"interface", r.interface},
      {"start_address", r.start_address},
      {"end_address", r.end_address},
      {"bytes", r.bytes},
      {"attempts", r.attempts},
      {"start_time", iso8601_utc(r.start_time)},
      {"end_time", iso8601_utc(r.end_time)},
      {"sha256", *sha},
      {"result", r.result},
      {"result_code", r.result_code},
  };
  // Interface names come from a file the user edits; a stray byte must not make the record
  // unreadable.
  std::string text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  return file_replace(readout_record_path(qlb_path), text.data(), text.size(), 0644) == 0 ? 0 : -2;
}

}  // namespace qlx
