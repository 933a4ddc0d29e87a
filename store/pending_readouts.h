#pragma once
// The read-out files of the data folder that the store does not hold yet: after a server was
// away, or for a new store, these are what it is caught up or rebuilt from.
#include <string>
#include <vector>

#include "store/sql_db.h"

namespace qlx::store {

// Every ".qlb" below `data_dir` whose name and size no stored read-out has, oldest name
// first within each logger's folder.
std::vector<std::string> pending_readouts(SqlDb& db, const std::string& data_dir);

}  // namespace qlx::store
