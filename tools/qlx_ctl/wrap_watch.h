#pragma once
// watch --store: a logger heard whose memory, by the store's figures, wraps before its next
// collection is due gives one "memory_wrap" event per wrap date.
#include <cstdint>
#include <map>
#include <optional>

#include "store/sql_db.h"
#include "tools/qlx_ctl/logger_table.h"

namespace qlx::ctl {

class WrapWatch {
 public:
  explicit WrapWatch(store::SqlDb& db) : db_(db) {}
  // For a logger just heard; the store is asked at most every few minutes per logger.
  std::optional<WatchEvent> check(uint32_t serial, int64_t now_ms);

 private:
  store::SqlDb& db_;
  std::map<uint32_t, int64_t> asked_ms_;
  std::map<uint32_t, int64_t> told_;  // the wrap date last announced
};

}  // namespace qlx::ctl
