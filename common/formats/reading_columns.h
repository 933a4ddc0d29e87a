#pragma once
// How a reading's column is named and when its value is a measuring error rather than a
// measurement; shared by the tidy export and the store, so both show a channel alike.
#include <cstdint>
#include <string>

#include "common/formats/value_format.h"  // value_error_code
#include "common/formats/value_table.h"

namespace qlx {

// The channel's name in UTF-8.
std::string column_name(const ValueSlot& v);
// The channel's unit in UTF-8, without the brackets some units carry ("(unk.)").
std::string column_unit(const ValueSlot& v);
// "name (unit)", or the name alone without a unit: the header of a tidy table.
std::string column_label(const std::string& name, const std::string& unit);

}  // namespace qlx
