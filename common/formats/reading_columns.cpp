#include "common/formats/reading_columns.h"

#include <string_view>

#include "common/core/code_page.h"

namespace qlx {

std::string column_name(const ValueSlot& v) {
  return device_to_utf8(v.name);
}

std::string column_unit(const ValueSlot& v) {
  std::string_view unit = v.unit;
  if (unit.size() >= 2 && unit.front() == '(' && unit.back() == ')')
    unit = unit.substr(1, unit.size() - 2);
  return device_to_utf8(unit);
}

std::string column_label(const std::string& name, const std::string& unit) {
  return unit.empty() ? name : name + " (" + unit + ")";
}

bool value_error_code(const ValueSlot& v, uint32_t* code) {
  if (v.kind == VK_F32 && (v.raw & 0xFF000000u) == 0xFD000000u) {
    *code = v.raw & 0xFFFF;
    return true;
  }
  if (v.kind == VK_I16 && (v.raw & 0xFFFFFF00u) == 0x7D00u) {
    *code = v.raw & 0xFF;
    return true;
  }
  return false;
}

}  // namespace qlx
