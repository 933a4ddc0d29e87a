#pragma once
// Version 7 of the tables: each read-out keeps the span (logger's time) of the readings it
// added, so that verify can split the readings at times no read-out spans and check the
// parts side by side. Stored read-outs get theirs from the readings they hold.
#include "store/sql_db.h"

namespace qlx::store {

void schema_v7_step(SqlDb& db);

}  // namespace qlx::store
