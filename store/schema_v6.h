#pragma once
// Version 6 of the tables, over version 5: what the store knows of each logger's memory (its
// size, the write and read positions of the newest read-out, the bytes a reading takes and
// how fast the memory fills), for the date it wraps; and the settings of the parameter set
// last in force, so that a changed set is noted in the audit trail.
#include <string>

#include "store/sql_db.h"

namespace qlx::store {

std::string schema_v6_step(Dialect d);

}  // namespace qlx::store
