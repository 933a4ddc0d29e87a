#pragma once
// Version 5 of the tables, over version 4: the live values the loggers' beacons carry, in a
// table of their own. They belong to no read-out, so they stay out of the readings, whose
// digests, chain and verification cover read-outs alone.
#include <string>

#include "store/sql_db.h"

namespace qlx::store {

std::string schema_v5_step(Dialect d);

}  // namespace qlx::store
