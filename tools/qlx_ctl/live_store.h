#pragma once
// qlx_ctl watch --store: the live values of every beacon into the store of readings.
#include <memory>
#include <string>

#include "store/sql_db.h"
#include "tools/qlx_ctl/logger_table.h"

namespace qlx::ctl {

class LiveStore {
 public:
  // Opens the store (spec as --store=DB gives it, "" for the default); false with a message.
  bool open(const std::string& spec, std::string& error);
  // The values the logger's beacon heard at beacon_ms brought; false with a message when the
  // store refused them (the watch goes on: the next beacon may get through).
  bool add(const LoggerState& s, int64_t beacon_ms, std::string& error);
  // The open store, for the forecasts it gives.
  store::SqlDb& db() { return *db_; }

 private:
  std::unique_ptr<store::SqlDb> db_;
};

}  // namespace qlx::ctl
