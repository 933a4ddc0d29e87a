#pragma once
// The result of a collection: one row per logger (and one per interface that was not
// reached), as a table or JSON, and the exit status they add up to.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qlx::ctl {

struct CollectRow {
  std::string interface;
  std::string device;  // "01:00A101", "-" for an interface that was not reached
  std::string name;
  std::string result;  // of ReadoutOutcome, or "skipped (boot loader)"
  long bytes = 0;
  int attempts = 0;
  std::string file;  // the readout file, empty when none
  int status = 0;    // the exit status this row stands for
  nlohmann::json files;
  nlohmann::json store;        // what the store took (collect --store), else null
  nlohmann::json memory_wrap;  // the warning of a wrap before the next collection, else null
};

nlohmann::json rows_json(const std::vector<CollectRow>& rows);
std::vector<CollectRow> rows_from_json(const nlohmann::json& doc);
// Columns LOGGER INTERFACE BYTES ATTEMPTS RESULT FILE, aligned.
std::string rows_table(const std::vector<CollectRow>& rows);
// 0 all fine; 1 some read-out failed; else 3 when a logger or interface was not reached.
int rows_status(const std::vector<CollectRow>& rows);

}  // namespace qlx::ctl
