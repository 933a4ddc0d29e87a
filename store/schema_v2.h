#pragma once
// Version 2 of the tables, over version 1: the logger clock's contacts and, per reading, the
// time corrected by them.
#include <string>

#include "store/sql_db.h"

namespace qlx::store {

std::string schema_v2_step(Dialect d);

}  // namespace qlx::store
