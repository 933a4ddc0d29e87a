#include "store/schema_v5.h"

namespace qlx::store {

std::string schema_v5_step(Dialect d) {
  bool pg = d == Dialect::Postgres;
  std::string real = pg ? "double precision" : "REAL";
  std::string big = pg ? "bigint" : "INTEGER";
  // Milliseconds: loggers may beacon more than once a second, and each beacon is one reading.
  return "CREATE TABLE live_readings ("
         " logger_id " +
         big + " NOT NULL REFERENCES loggers (logger_id), channel integer NOT NULL, t_ms " + big +
         " NOT NULL, value " + real +
         ", unit text, interface text,"
         " PRIMARY KEY (logger_id, channel, t_ms))" +
         (pg ? "" : " WITHOUT ROWID") + ";UPDATE store_schema SET version = 5;";
}

}  // namespace qlx::store
