/*
 * Turns the facts of a read-out into a JSON document beside its file and back again. Writing
 * hashes the readout file on disk, so the file must be finished and its buffers flushed by then.
 * Reading back insists on the serial, the addresses and the result and fills in defaults for the
 * rest, while two smaller lookups fetch just the zone or the "partial" mark. A conversion settles
 * its time zone through readout_clock_zone, which goes from a named zone to the record and then to
 * this PC.
 */
#include "workflows/readout_record.h"

#include <cstdio>
#include <fstream>
#include <memory>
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
  // Hashing comes first, so a readout file that cannot be read leaves an older record as it was.
  if (!sha) return -1;
  // Six hex digits and the terminator take 7 of the 8 bytes, and the mask keeps it so: serial
  // 0x1A2B becomes "001A2B".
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
      {"time_zone", r.zone.name},
      {"standard_offset_west_s", r.zone.west_s},
  };
  // These keys are written just when they say something; the reader's defaults (false, -1) give
  // the same facts back when they are absent.
  if (r.recovered) doc["recovered"] = true;
  if (r.memory_bytes >= 0) doc["memory_bytes"] = r.memory_bytes;
  if (r.written_bytes >= 0) doc["written_bytes"] = r.written_bytes;
  // Interface names come from a file the user edits; a stray byte must not make the record
  // unreadable.
  std::string text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  return file_replace(readout_record_path(qlb_path), text.data(), text.size(), 0644) == 0 ? 0 : -2;
}

namespace {

// Text that does not parse, such as the empty string standing in for a missing key, gives 0.
// timegm takes the fields as UTC; mktime would shift them by the local zone.
std::time_t from_iso8601_utc(const std::string& text) {
  std::tm tm{};
  if (!strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm)) return 0;
  return timegm(&tm);
}

}  // namespace

// The path must end in ".json", because the last five characters are cut off to get the readout
// file's path for the zone lookup.
std::optional<ReadoutFacts> readout_record_read(const std::string& record_path) {
  std::FILE* f = std::fopen(record_path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string text;
  char buf[4096];
  size_t n;
  // A record is a few hundred bytes; anything far larger is not one.
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < (1u << 20))
    text.append(buf, n);
  std::fclose(f);
  // With exceptions switched off, broken text yields a discarded value, which the object test
  // below turns away.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  // A missing required key, a value of the wrong type and a serial that is not hex all throw, and
  // the one handler turns each into "no record".
  try {
    ReadoutFacts r;
    r.serial = uint32_t(std::stoul(doc.at("serial").get<std::string>(), nullptr, 16));
    r.net = int(std::stoul(doc.value("net", std::string("0")), nullptr, 16));
    r.interface = doc.value("interface", std::string());
    r.start_address = doc.at("start_address").get<int>();
    r.end_address = doc.at("end_address").get<int>();
    r.bytes = doc.value("bytes", 0L);
    r.attempts = doc.value("attempts", 0);
    r.start_time = from_iso8601_utc(doc.value("start_time", std::string()));
    r.end_time = from_iso8601_utc(doc.value("end_time", std::string()));
    r.result = doc.at("result").get<std::string>();
    r.result_code = doc.value("result_code", 0);
    r.recovered = doc.value("recovered", false);
    r.memory_bytes = doc.value("memory_bytes", -1LL);
    r.written_bytes = doc.value("written_bytes", -1LL);
    // A record written again (a killed read-out mended) keeps the zone of the read-out; one
    // from before records had it gets this PC's, where the read-out ran.
    if (readout_record_zone(record_path.substr(0, record_path.size() - 5), r.zone) != 1)
      r.zone = clock_zone_now();
    return r;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace qlx

namespace qlx {

// `out` is changed only when the result is 1, so a caller's earlier zone survives the other two
// results.
int readout_record_zone(const std::string& qlb_path, ClockZone& out) {
  std::ifstream f(readout_record_path(qlb_path), std::ios::binary);
  if (!f) return 0;
  nlohmann::json doc = nlohmann::json::parse(f, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return -1;
  auto off = doc.find("standard_offset_west_s");
  // No zone on earth is more than a day from UTC; anything else is not an offset.
  if (off == doc.end() || !off->is_number_integer() || off->get<int64_t>() < -86400 ||
      off->get<int64_t>() > 86400)
    return -1;
  out.west_s = off->get<int32_t>();
  auto name = doc.find("time_zone");
  out.name = name != doc.end() && name->is_string() ? name->get<std::string>() : "";
  return 1;
}

// False is no proof of a complete read-out: a missing or damaged record and one still marked
// "running" give it too.
bool readout_record_partial(const std::string& qlb_path) {
  std::ifstream f(readout_record_path(qlb_path), std::ios::binary);
  if (!f) return false;
  nlohmann::json doc = nlohmann::json::parse(f, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return false;
  auto r = doc.find("result");
  return r != doc.end() && r->is_string() && *r == "partial";
}

bool readout_clock_zone(const std::string& qlb_path, const std::string& tz, ClockZone& out,
                        std::string& note) {
  note.clear();
  // A given zone name decides alone; an unknown one fails here and does not fall back to the
  // record.
  if (!tz.empty()) return clock_zone_named(tz, out);
  // An empty path counts as having no record, which also picks the wording of the note.
  int r = qlb_path.empty() ? 0 : readout_record_zone(qlb_path, out);
  if (r == 1) return true;
  out = clock_zone_now();
  note = std::string(r == 0 ? "no read-out record" : "the read-out record has no time zone") +
         ": logger times are taken as standard time of this PC, " + clock_zone_text(out) +
         " (--tz names the zone of the read-out)";
  return true;
}

}  // namespace qlx
