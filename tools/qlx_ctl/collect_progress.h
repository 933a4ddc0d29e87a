#pragma once
// How a collecting child tells its parent, while it runs, what it reads: one JSON line per
// step on its standard output, before the result document. A logger's read-out started, its
// bytes so far (at most once a second), and its end with the logger's row, the newest
// reading of what it read and the time of the contact.
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "tools/qlx_ctl/collect_table.h"

namespace qlx::ctl {

class CollectProgress {
 public:
  // Disabled, it writes nothing (a collection on its own, or its parent wants no lines).
  explicit CollectProgress(bool enabled) : enabled_(enabled) {}

  void started(const std::string& interface, int net, uint32_t serial, const std::string& name);
  void bytes(long done, long expected);
  // newest: as newest_reading gives it, null when there is none.
  void finished(const CollectRow& row, const nlohmann::json& newest);
  bool enabled() const { return enabled_; }

 private:
  void put(nlohmann::json step);

  bool enabled_;
  nlohmann::json logger_;  // the logger being read: interface, device, serial, name
  long last_bytes_ = -1;
  std::chrono::steady_clock::time_point last_put_{};
};

// The step a line of a child's output holds; nothing for a line of its result document.
std::optional<nlohmann::json> progress_of_line(const std::string& line);

}  // namespace qlx::ctl
