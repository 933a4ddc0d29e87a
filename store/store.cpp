/*
 * Turns a database choice into an open store: store_choice settles on one text, is_postgres picks
 * the backend from it, and store_open hands out the connection only after schema_ready has run on
 * it.
 */
#include "store/store.h"

#include <cstdlib>

#include "common/core/config.h"
#include "store/postgres_db.h"
#include "store/sqlite_db.h"
#include "store/store_schema.h"

namespace qlx::store {

std::string default_store_path() {
  return config().data_dir + "/qlx_store.sqlite";
}

std::string store_choice(const std::string& given) {
  std::string s = given;
  if (s.empty())
    if (const char* e = std::getenv("QLX_DB")) s = e;
  if (s.empty()) s = config().store;
  if (s.empty() || s == "sqlite") s = default_store_path();
  return s;
}

bool is_postgres(const std::string& spec) {
  return spec.rfind("postgresql://", 0) == 0 || spec.rfind("postgres://", 0) == 0 ||
         spec.find("dbname=") != std::string::npos || spec.find("host=") != std::string::npos;
}

std::unique_ptr<SqlDb> store_open(const std::string& spec, int lock_wait_s) {
  std::unique_ptr<SqlDb> db =
      is_postgres(spec) ? open_postgres(spec) : open_sqlite(spec, lock_wait_s);
  // When this throws, db is destroyed on the way out and the caller gets no handle.
  schema_ready(*db);
  return db;
}

}  // namespace qlx::store
