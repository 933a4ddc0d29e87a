/*
 * Converts an SqlValue to the type asked for, trying that type's own form first; NULL matches no
 * branch and reaches the final return.
 */
#include <cstdlib>
#include <string>

#include "store/sql_db.h"

namespace qlx::store {

bool is_null(const SqlValue& v) {
  return std::holds_alternative<std::monostate>(v);
}

int64_t as_int(const SqlValue& v) {
  if (auto* i = std::get_if<int64_t>(&v)) return *i;
  // The cast drops the fraction: 2.9 gives 2.
  if (auto* d = std::get_if<double>(&v)) return int64_t(*d);
  // Parsing stops at the first character that does not fit: "12abc" gives 12, "abc" gives 0.
  if (auto* s = std::get_if<std::string>(&v)) return std::strtoll(s->c_str(), nullptr, 10);
  return 0;
}

double as_double(const SqlValue& v) {
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* i = std::get_if<int64_t>(&v)) return double(*i);
  if (auto* s = std::get_if<std::string>(&v)) return std::strtod(s->c_str(), nullptr);
  return 0;
}

std::string as_text(const SqlValue& v) {
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  // Written with six decimals: 0.5 becomes "0.500000".
  if (auto* d = std::get_if<double>(&v)) return std::to_string(*d);
  return {};
}

}  // namespace qlx::store
