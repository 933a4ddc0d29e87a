/*
 * Builds the SQL that adds logger_memory and logger_settings and then sets the schema version to
 * 6. The statements come as one text separated by ";", so it has to be run without parameters.
 */
#include "store/schema_v6.h"

namespace qlx::store {

std::string schema_v6_step(Dialect d) {
  bool pg = d == Dialect::Postgres;
  std::string real = pg ? "double precision" : "REAL";
  std::string big = pg ? "bigint" : "INTEGER";
  // With logger_id as the primary key, each table holds at most one row per logger.
  return "CREATE TABLE logger_memory ("
         " logger_id " +
         big +
         " PRIMARY KEY REFERENCES loggers (logger_id),"
         " memory_bytes " +
         big + ", written_bytes " + big + ", read_bytes " + big + ", at_t " + big +
         ", bytes_per_reading " + real + ", period_s " + big + ", fill_bytes_per_s " + real +
         ", readout_id " + big +
         ");"
         "CREATE TABLE logger_settings ("
         " logger_id " +
         big +
         " PRIMARY KEY REFERENCES loggers (logger_id),"
         " settings text NOT NULL, at_t " +
         big + ", readout_id " + big +
         ");"
         "UPDATE store_schema SET version = 6;";
}

}  // namespace qlx::store
