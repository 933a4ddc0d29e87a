/*
 * Turns one step object reported by a collecting child into the MQTT messages it stands for.
 * collect_messages is the way in: it settles the serial first, then adds the progress message, and
 * goes on to the newest reading, the excursions and the memory wrap only when the step is a
 * finished one. Lookups in the step go through field and text, which give null or an empty string
 * for what is missing, so an incomplete step makes a thinner message instead of an exception.
 * Nothing is kept between calls.
 */
#include "tools/qlx_ctl/collect_payload.h"

#include <cmath>
#include <cstdlib>
#include <optional>

namespace qlx::ctl {
namespace {

// With the default handler dump throws on invalid UTF-8, and a logger name may hold such bytes;
// replace puts U+FFFD in their place.
std::string dump(const nlohmann::json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The field when there is one, else null: a child of another version may lack any.
nlohmann::json field(const nlohmann::json& j, const char* key) {
  // A null for a non-object lets calls nest: field(field(row, "store"), "result") is null when
  // there is no store.
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  return it == j.end() ? nlohmann::json() : *it;
}

// A number or null under the key also gives the empty string, since get<std::string> would throw
// on it.
std::string text(const nlohmann::json& j, const char* key) {
  nlohmann::json v = field(j, key);
  return v.is_string() ? v.get<std::string>() : std::string();
}

// Only six hex digits make a topic level: whatever else a line holds never reaches a topic.
std::optional<uint32_t> serial_of(const nlohmann::json& step) {
  std::string s = text(step, "serial");
  if (s.size() != 6) return std::nullopt;
  char* end = nullptr;
  unsigned long v = std::strtoul(s.c_str(), &end, 16);
  // strtoul alone is too lenient: it takes "0x12AB" or " +12AB", both six characters long, so each
  // character is checked as well.
  if (*end || s.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
    return std::nullopt;
  return uint32_t(v);
}

nlohmann::json percent_of(const nlohmann::json& bytes, const nlohmann::json& expected) {
  // An expected size of 0 or less gives null, which also keeps the division defined. Otherwise one
  // decimal, at most 100: 1234 of 5000 is 24.68 and becomes 24.7, 5200 of 5000 becomes 100.
  if (!bytes.is_number() || !expected.is_number() || expected.get<double>() <= 0) return nullptr;
  double p = 100.0 * bytes.get<double>() / expected.get<double>();
  return std::round(std::min(p, 100.0) * 10) / 10;
}

nlohmann::json progress_json(const nlohmann::json& step, uint32_t serial) {
  std::string stage = text(step, "stage");
  nlohmann::json row = field(step, "row");
  nlohmann::json j = {{"serial", serial_text(serial)},
                      {"name", text(step, "name")},
                      {"interface", text(step, "interface")},
                      {"time", text(step, "time")}};
  if (stage == "reading") {
    j["stage"] = "reading";
    j["bytes"] = field(step, "bytes");
    j["expected_bytes"] = field(step, "expected_bytes");
    j["percent"] = percent_of(j["bytes"], j["expected_bytes"]);
  } else if (stage == "finished") {
    nlohmann::json status = field(row, "status");
    // Done needs an integer status of 0; a missing or non-integer status counts as failed.
    j["stage"] = status.is_number_integer() && status.get<int>() == 0 ? "done" : "failed";
    for (const char* k : {"result", "bytes", "attempts", "status", "file"}) j[k] = field(row, k);
    j["store"] = field(field(row, "store"), "result");
  } else {
    j["stage"] = "started";
  }
  return j;
}

// The base of every event of a logger: which one, and when it was last in contact.
nlohmann::json event_base(const char* kind, const nlohmann::json& step, uint32_t serial,
                          const nlohmann::json& time) {
  return {{"event", kind},
          {"serial", serial_text(serial)},
          {"name", text(step, "name")},
          {"time", time},
          {"last_seen", text(step, "time")}};
}

}  // namespace

std::string collect_topic(const TopicScheme& t, uint32_t serial) {
  return t.root + "/" + serial_text(serial) + "/collect";
}

std::string reading_topic(const TopicScheme& t, uint32_t serial) {
  return t.root + "/" + serial_text(serial) + "/reading";
}

std::vector<Message> collect_messages(const TopicScheme& t, const nlohmann::json& step) {
  std::vector<Message> out;
  std::optional<uint32_t> serial = serial_of(step);
  if (!serial) return out;
  out.push_back({collect_topic(t, *serial), dump(progress_json(step, *serial)), false});
  if (text(step, "stage") != "finished") return out;

  nlohmann::json newest = field(step, "newest");
  nlohmann::json values = field(newest, "values");
  // Without values nothing is sent, so the reading retained earlier on this topic stays in place.
  if (values.is_object() && !values.empty()) {
    // The reading's own time beside the contact: days-old readings are never taken for new.
    nlohmann::json r = {
        {"serial", serial_text(*serial)}, {"name", text(step, "name")},      {"source", "readout"},
        {"time", field(newest, "time")},  {"last_seen", text(step, "time")}, {"values", values}};
    out.push_back({reading_topic(t, *serial), dump(r), true});
  }
  nlohmann::json row = field(step, "row");
  nlohmann::json excursions = field(field(row, "store"), "new_excursions");
  if (excursions.is_array())
    for (const nlohmann::json& x : excursions) {
      // One malformed entry is skipped, and the excursions after it still go out.
      if (!x.is_object()) continue;
      nlohmann::json e = event_base("excursion", step, *serial, field(x, "start"));
      e["channel"] = field(x, "channel");
      e["channel_name"] = field(x, "name");
      for (const char* k : {"unit", "kind", "limit", "start", "end", "extreme"}) e[k] = field(x, k);
      out.push_back({event_topic(t, *serial), dump(e), false});
    }
  nlohmann::json wrap = field(row, "memory_wrap");
  if (wrap.is_object()) {
    nlohmann::json e = event_base("memory_wrap", step, *serial, field(wrap, "at"));
    e["readings_at_risk"] = field(wrap, "readings_at_risk");
    e["message"] = field(wrap, "message");
    out.push_back({event_topic(t, *serial), dump(e), false});
  }
  return out;
}

}  // namespace qlx::ctl
