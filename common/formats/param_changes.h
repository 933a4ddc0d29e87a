#pragma once
// What an edit changed, one "NAME: OLD -> NEW" line per field, in the units the dialogs
// show: the user reads it before the set is written. Fields of the dialogs' tables are named
// by their caption; every other field by its parameter-text key. Passwords, PINs and keys
// show as "***".
#include <cstddef>
#include <string>
#include <vector>

#include "common/formats/d_node.h"
#include "common/formats/form_fields.h"

namespace qlx {

struct FormTable {
  const FormField* rows;
  size_t count;
};

// The lines for before -> after: the global table, then each channel ("Channel #%d ..."),
// then the rows of `extra` (the tables of other dialogs), then any other field by key.
std::vector<std::string> param_changes(const DNode& before, const DNode& after,
                                       const std::vector<FormTable>& extra = {});

}  // namespace qlx
