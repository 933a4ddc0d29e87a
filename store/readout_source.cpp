/*
 * Gathers what is known of a read-out file before it is decoded: size, SHA-256, serial number,
 * read-out time, PC and clock zone. readout_source first fills in what the file and this PC can
 * tell, then lets a JSON record beside the file override it, and last falls back on file time and
 * current zone for what is still open. The order matters, as the record is checked against the
 * hash computed before. A file without a known serial number is refused with a StoreError.
 */
#include "store/readout_source.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "common/core/file_sha256.h"
#include "common/formats/file_names.h"
#include "store/sql_db.h"

namespace qlx::store {

std::optional<int64_t> parse_iso_utc(const std::string& text) {
  std::tm tm{};
  const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
  // A closing Z is optional and the time is taken as UTC either way. Anything else after the
  // seconds, such as ".5Z" or "+01:00", makes the text invalid. "1970-01-02T00:00:00Z" gives
  // 86400.
  if (!end || (*end != 'Z' && *end != 0)) return std::nullopt;
  return int64_t(timegm(&tm));
}

namespace {

std::optional<int64_t> int_field(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  // Only JSON integers count; "12" as a text or 12.5 is treated like an absent field.
  if (it == j.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int64_t>();
}

std::string text_field(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string this_pc() {
  char host[256] = {};
  // One byte less than the zeroed buffer, so a name cut to fit still ends in zero.
  if (gethostname(host, sizeof host - 1) != 0) return {};
  return host;
}

// The record's facts; absent fields stay unknown, so that records of older and newer
// programs are read alike.
void read_record(ReadoutSource& s, const std::string& record_path) {
  std::ifstream f(record_path, std::ios::binary);
  if (!f) throw StoreError("can't read the record '" + record_path + "': " + std::strerror(errno));
  // With exceptions switched off, a syntax error gives a discarded value, tested next.
  nlohmann::json j = nlohmann::json::parse(f, nullptr, false);
  if (j.is_discarded() || !j.is_object())
    throw StoreError("the record '" + record_path +
                     "' is damaged (not a JSON object); move it away to store the read-out "
                     "without it");
  s.have_record = true;
  std::string sha = text_field(j, "sha256");
  // A record without a hash is accepted; one with another hash belongs to a different file, and
  // its serial number and times would be wrong here.
  if (!sha.empty() && sha != s.sha256)
    throw StoreError("'" + s.path + "' is not the file its record describes: the record '" +
                     record_path + "' has SHA-256 " + sha + ", the file " + s.sha256 +
                     "; not stored");
  std::string serial = text_field(j, "serial");
  if (!serial.empty()) {
    char* end = nullptr;
    unsigned long v = std::strtoul(serial.c_str(), &end, 16);
    // The whole text must be hex and fit 24 bits: "00A101" gives 41217. Otherwise the number from
    // the file name stays.
    if (end && !*end && v <= 0xFFFFFF) s.serial = uint32_t(v);
  }
  s.net = text_field(j, "net");
  s.interface = text_field(j, "interface");
  if (std::string pc = text_field(j, "pc"); !pc.empty()) s.pc = pc;
  s.first_address = int_field(j, "start_address");
  s.last_address = int_field(j, "end_address");
  s.memory_bytes = int_field(j, "memory_bytes");
  s.written_bytes = int_field(j, "written_bytes");
  // An unreadable or missing end time leaves read_at empty, so that the file's time is used
  // instead.
  if (auto t = parse_iso_utc(text_field(j, "end_time"))) s.read_at = t;
  std::string result = text_field(j, "result");
  if (result == "complete") s.complete = 1;
  if (result == "partial") s.complete = 0;
  // The zone the logger's clock was set in; its offset is the one in force at read-out.
  std::string zone = text_field(j, "time_zone");
  auto west = int_field(j, "standard_offset_west_s");
  // A recorded offset wins over looking up the zone's name, and 0 counts as recorded too. A name
  // that can't be looked up leaves the zone open for the caller.
  if (west) {
    s.zone.name = zone;
    s.zone.west_s = int32_t(*west);
    s.zone_recorded = true;
  } else if (!zone.empty() && clock_zone_named(zone, s.zone)) {
    s.zone_recorded = true;
  }
}

}  // namespace

ReadoutSource readout_source(const std::string& qlb_path) {
  ReadoutSource s;
  s.path = qlb_path;
  s.file_name = file_name_of(qlb_path);
  std::error_code ec;
  // Tested apart because on Linux fopen can open a folder for reading, and the failure would show
  // up later with a less clear message.
  if (std::filesystem::is_directory(qlb_path, ec))
    throw StoreError("'" + qlb_path + "' is a folder, not a read-out file");
  // Opened only to learn from errno why a file can't be read, before it is hashed.
  FILE* f = std::fopen(qlb_path.c_str(), "rb");
  if (!f) throw StoreError("can't read '" + qlb_path + "': " + std::strerror(errno));
  std::fclose(f);
  s.bytes = int64_t(std::filesystem::file_size(qlb_path, ec));
  auto sha = file_sha256(qlb_path);
  if (!sha) throw StoreError("can't read '" + qlb_path + "': " + std::strerror(errno));
  s.sha256 = *sha;
  // Set before the record is read, so that a PC named there replaces this one.
  s.pc = this_pc();
  uint32_t sno = 0;
  if (serial_from_file_name(qlb_path, &sno)) s.serial = sno;
  std::string record = qlb_path + ".json";
  if (std::filesystem::exists(record, ec)) read_record(s, record);
  if (!s.read_at) {
    // The time of last change stands in for the read-out time; if that fails too, read_at stays
    // empty.
    auto mtime = std::filesystem::last_write_time(qlb_path, ec);
    if (!ec)
      s.read_at = int64_t(std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::file_clock::to_sys(mtime).time_since_epoch())
                              .count());
  }
  // 0 means unknown: neither the name nor the record gave a number, and the store files readings
  // by logger.
  if (s.serial == 0)
    throw StoreError("'" + qlb_path +
                     "': the logger is not known (the name does not begin with its serial "
                     "number and there is no record beside it); not stored");
  if (!s.zone_recorded) s.zone = clock_zone_now();
  return s;
}

}  // namespace qlx::store
