#pragma once
// The store of readings: which database (SQLite file or PostgreSQL server) and its opening,
// with the tables made ready.
#include <memory>
#include <string>

#include "store/sql_db.h"

namespace qlx::store {

// The SQLite file in the data folder: "DATA/qlx_store.sqlite".
std::string default_store_path();
// The database to use: `given` (--db) when not empty, else QLX_DB, else the Store entry of
// the settings, else the default file. "sqlite" stands for the default file too.
std::string store_choice(const std::string& given);
// True for a PostgreSQL connection text (postgresql://..., postgres://..., key=value ...).
bool is_postgres(const std::string& spec);
// Opens the database the spec names and makes its tables ready. lock_wait_s: how long a
// writer waits for another on SQLite.
std::unique_ptr<SqlDb> store_open(const std::string& spec, int lock_wait_s = 30);

}  // namespace qlx::store
