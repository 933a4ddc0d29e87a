#pragma once
// The store in one SQLite file (WAL): checked when opened, never replaced or emptied by the
// program when damaged; a second writer waits for the first up to a limit.
#include <memory>
#include <string>

#include "store/sql_db.h"

namespace qlx::store {

// Opens (creating when missing) the file. lock_wait_s: how long a writer waits for another.
std::unique_ptr<SqlDb> open_sqlite(const std::string& path, int lock_wait_s);

}  // namespace qlx::store
