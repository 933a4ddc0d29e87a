/*
 * Flattens a logger's parameter set into a map of names to text, compares it with the map stored
 * as JSON for that logger and puts the differences in the audit trail. settings_after_ingest()
 * drives this: it loads the stored row, passes over a set read before the stored one, and saves
 * the new set before writing the audit entry. It opens no transaction itself, so the caller has to
 * hold one around it.
 */
#include "store/settings_audit.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "common/core/code_page.h"
#include "store/verify_chain.h"

namespace qlx::store {

namespace {

std::string number(double v) {
  char b[32];
  // %g gives up to six significant digits and no trailing zeros: 25.0 becomes "25".
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// Stops at the first NUL or at max, so a field filled to its last byte is not read past its end.
std::string c_text(const char* p, size_t max) {
  size_t n = 0;
  while (n < max && p[n]) ++n;
  return text_to_utf8(std::string_view(p, n));
}

SqlValue time_value(std::optional<int64_t> t) {
  return t ? SqlValue(*t) : SqlValue();
}

Settings parse_settings(const std::string& text) {
  Settings s;
  // With exceptions off, text that is not JSON gives a discarded value, which is no object, so the
  // map comes back empty.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return s;
  for (auto it = j.begin(); it != j.end(); ++it)
    if (it->is_string()) s[it.key()] = it->get<std::string>();
  return s;
}

std::string settings_text(const Settings& s) {
  nlohmann::json j = nlohmann::json::object();
  for (const auto& [k, v] : s) j[k] = v;
  // Invalid UTF-8 is replaced here; with the default handler dump() would throw.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

Settings settings_of(const DNode& d) {
  Settings s;
  s["name"] = "'" + c_text(d.user.loggername, sizeof d.user.loggername) + "'";
  // Doubled in 64 bits: 300 in the field gives "600 s".
  s["period"] = std::to_string(uint64_t(d.user.periode_2sec) * 2) + " s";
  s["alarm period"] = std::to_string(uint64_t(d.user.periode_alarm) * 2) + " s";
  s["memory mode"] = std::to_string(d.user.memorymode);
  s["channels"] = std::to_string(d.os.anz_lkan);
  // The loop is capped at PAR_CHANNELS, while the "channels" setting above keeps the count as
  // read.
  uint32_t n = d.os.anz_lkan < uint32_t(PAR_CHANNELS) ? d.os.anz_lkan : PAR_CHANNELS;
  for (uint32_t i = 0; i < n; ++i) {
    const DNodeChannel& c = d.channel[i];
    std::string k = "channel " + std::to_string(i + 1) + " ";
    s[k + "sensor type"] = std::to_string(c.physkan);
    s[k + "unit"] = "'" + c_text(c.einheit, sizeof c.einheit) + "'";
    s[k + "logged"] = c.action & ACTION_LOG ? "yes" : "no";
    s[k + "alarm check"] = c.action & ACTION_ALARM ? "yes" : "no";
    s[k + "low limit"] = number(c.alarm_low);
    s[k + "high limit"] = number(c.alarm_hi);
  }
  return s;
}

std::vector<std::string> settings_changes(const Settings& before, const Settings& after) {
  std::vector<std::string> out;
  for (const auto& [k, v] : after) {
    auto it = before.find(k);
    if (it == before.end())
      out.push_back(k + " " + v + " (new)");
    else if (it->second != v)
      out.push_back(k + " " + it->second + " -> " + v);
  }
  // The first loop can't see names missing from the new set, so they are gathered here and follow
  // the changed and new ones.
  for (const auto& [k, v] : before)
    if (!after.count(k)) out.push_back(k + " " + v + " (gone)");
  return out;
}

std::vector<std::string> settings_after_ingest(SqlDb& db, int64_t logger_id, int64_t readout_id,
                                               std::optional<int64_t> read_at, const Settings& now,
                                               const std::string& file_name) {
  auto rows =
      db.query("SELECT settings, at_t FROM logger_settings WHERE logger_id = $1", {logger_id});
  if (rows.empty()) {
    // The first set the store sees is where its trail begins, not a change.
    db.exec(
        "INSERT INTO logger_settings (logger_id, settings, at_t, readout_id) VALUES ($1, $2, $3, "
        "$4)",
        {logger_id, settings_text(now), time_value(read_at), readout_id});
    return {};
  }
  // Only a strictly later stored time makes this set too old; with equal times, or one missing on
  // either side, it replaces the stored set.
  if (read_at && !is_null(rows[0][1]) && as_int(rows[0][1]) > *read_at) return {};
  std::vector<std::string> changes = settings_changes(parse_settings(as_text(rows[0][0])), now);
  // Moved on also unchanged, so that a set older than the newest read-out never counts as
  // the one in force.
  db.exec(
      "UPDATE logger_settings SET settings = $1, at_t = $2, readout_id = $3 WHERE logger_id = $4",
      {settings_text(now), time_value(read_at), readout_id, logger_id});
  if (changes.empty()) return changes;
  std::string text = "settings changed (" + file_name + "): ";
  for (size_t i = 0; i < changes.size(); ++i) text += (i ? "; " : "") + changes[i];
  audit(db, "settings", logger_id, text);
  return changes;
}

}  // namespace qlx::store
