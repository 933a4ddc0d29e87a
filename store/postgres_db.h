#pragma once
// The store on a PostgreSQL server, shared by many PCs: readings arrive with COPY, and
// writers of the same logger take turns, so collectors at once neither duplicate nor deadlock.
#include <memory>
#include <string>

#include "store/sql_db.h"

namespace qlx::store {

// Connects (a postgresql:// URI or a key=value text as libpq takes it; passwords best in
// ~/.pgpass or PGPASSWORD). Messages name the server, never the password.
std::unique_ptr<SqlDb> open_postgres(const std::string& conninfo);

}  // namespace qlx::store
