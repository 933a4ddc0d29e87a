/*
 * Writes the steps of a read-out as single JSON lines to standard output and recognises such lines
 * again on the parent's side. started sets the logger's identity, which put merges into every
 * later step until the next started.
 */
#include "tools/qlx_ctl/collect_progress.h"

#include <cstdio>

#include "tools/qlx_ctl/beacon_inbox.h"
#include "tools/qlx_ctl/heard_devices.h"
#include "tools/qlx_ctl/watch_payload.h"

namespace qlx::ctl {
namespace {

// The result document is printed indented, so none of its lines begins so.
constexpr const char* PREFIX = "{\"progress\":";

}  // namespace

void CollectProgress::put(nlohmann::json step) {
  if (!enabled_) return;
  for (auto& [k, v] : logger_.items()) step[k] = v;
  step["time"] = iso_utc(utc_now_ms());
  // The prefix opens the outer object and the brace closes it: {"progress":{...}}. A compact dump
  // escapes line feeds, so a step stays one line.
  std::string line = std::string(PREFIX) +
                     step.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "}\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  last_put_ = std::chrono::steady_clock::now();
}

void CollectProgress::started(const std::string& interface, int net, uint32_t serial,
                              const std::string& name) {
  logger_ = {{"interface", interface},
             {"device", device_text(net, serial)},
             {"serial", serial_text(serial)},
             {"name", name}};
  last_bytes_ = -1;
  put({{"stage", "started"}});
}

void CollectProgress::bytes(long done, long expected) {
  if (!enabled_ || done == last_bytes_) return;
  // The count held back here is not remembered in last_bytes_, so a later call with the same count
  // can still send it.
  if (std::chrono::steady_clock::now() - last_put_ < std::chrono::seconds(1)) return;
  last_bytes_ = done;
  put({{"stage", "reading"}, {"bytes", done}, {"expected_bytes", expected}});
}

void CollectProgress::finished(const CollectRow& row, const nlohmann::json& newest) {
  nlohmann::json rows = rows_json({row});
  if (!row.name.empty()) logger_["name"] = row.name;
  put({{"stage", "finished"}, {"row", rows["loggers"][0]}, {"newest", newest}});
}

std::optional<nlohmann::json> progress_of_line(const std::string& line) {
  if (line.rfind(PREFIX, 0) != 0) return std::nullopt;
  nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
  // The type is tested first because operator[] throws on a non-object; a line that does not parse
  // fails this test too.
  if (!j.is_object() || !j["progress"].is_object()) return std::nullopt;
  return j["progress"];
}

}  // namespace qlx::ctl
