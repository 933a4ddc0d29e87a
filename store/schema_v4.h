#pragma once
// Version 4 of the tables, over version 3: where each read-out file lies, the digest of the
// readings it brought and its link in the chain of read-outs in storage order; and the audit
// trail, which is never changed or removed.
#include <string>

#include "store/sql_db.h"

namespace qlx::store {

std::string schema_v4_step(Dialect d);
// UPDATE and DELETE on the table end in an error (needs qlx_append_only() on PostgreSQL, made
// in version 3).
std::string append_only_triggers(Dialect d, const std::string& table);

}  // namespace qlx::store
