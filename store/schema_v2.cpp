#include "store/schema_v2.h"

namespace qlx::store {

std::string schema_v2_step(Dialect d) {
  std::string big = d == Dialect::Postgres ? "bigint" : "INTEGER";
  // t_corrected stays NULL while the logger has no clock contact: its own time is all there is.
  return "ALTER TABLE readings ADD COLUMN t_corrected " + big +
         ";"
         "CREATE TABLE clock_contacts ("
         " logger_id " +
         big +
         " NOT NULL,"
         " t_ms " +
         big +
         " NOT NULL,"
         " offset_ms " +
         big +
         " NOT NULL,"
         " kind text NOT NULL,"
         " pc_sync text NOT NULL,"
         " PRIMARY KEY (logger_id, t_ms, kind));"
         "UPDATE store_schema SET version = 2;";
}

}  // namespace qlx::store
