#pragma once
// Version 3 of the tables, over version 2: excursions beyond the alarm limits found in
// read-outs, and their acknowledgements, which are never changed or removed.
#include <string>

#include "store/sql_db.h"

namespace qlx::store {

std::string schema_v3_step(Dialect d);

}  // namespace qlx::store
