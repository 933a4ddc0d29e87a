#pragma once
// The tables of the store and their version: created on a new store, upgraded on an older
// one, and a store of a newer program is refused untouched.
#include "store/sql_db.h"

namespace qlx::store {

// The version this program writes.
constexpr int SCHEMA_VERSION = 7;

// Makes the tables ready; throws StoreError for a newer or foreign schema.
void schema_ready(SqlDb& db);

}  // namespace qlx::store
