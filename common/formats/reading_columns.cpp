/*
 * Turns a slot's device name and unit into UTF-8 text and joins them into a column header.
 */
#include "common/formats/reading_columns.h"

#include <string_view>

#include "common/core/code_page.h"

namespace qlx {

std::string column_name(const ValueSlot& v) {
  return device_to_utf8(v.name);
}

std::string column_unit(const ValueSlot& v) {
  std::string_view unit = v.unit;
  // The size test keeps front() and back() off an empty unit.
  if (unit.size() >= 2 && unit.front() == '(' && unit.back() == ')')
    unit = unit.substr(1, unit.size() - 2);
  return device_to_utf8(unit);
}

std::string column_label(const std::string& name, const std::string& unit) {
  return unit.empty() ? name : name + " (" + unit + ")";
}

}  // namespace qlx
