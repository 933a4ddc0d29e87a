/*
 * Turns text keys and values into fields of a DNode. par_values_apply goes through the pairs in
 * order and lets apply_one find, check and write each field, stopping at the first one refused;
 * pairs applied before that stay applied.
 */
#include "sim/logger/par_values.h"

#include <cstdlib>
#include <cstring>

#include "common/formats/par_fields.h"

namespace qlx::sim {

namespace {

bool apply_one(DNode& node, const std::string& key, const std::string& value) {
  // "name[3]" is element 3 of the field "name[]".
  std::string base = key;
  int index = 0;
  size_t open = key.find('[');
  if (open != std::string::npos) {
    size_t close = key.find(']', open);
    if (close == std::string::npos) return false;
    char* end;
    index = int(std::strtol(key.c_str() + open + 1, &end, 10));
    if (end != key.c_str() + close) return false;
    // "os.koeffs[1]" gives index 1 and the lookup name "os.koeffs[]".
    base = key.substr(0, open) + "[]" + key.substr(close + 1);
  }
  const ParField* f = par_field_find(base.c_str(), base.size());
  if (!f || f->part == PP_CHANNEL || f->part == PP_X || index < 0 || index >= f->count)
    return false;
  void* p = par_field_ptr(node, *f, 0, index);
  if (f->type == PF_TEXT) {
    std::memset(p, 0, size_t(f->width) + 1);
    // Longer text is cut to the field's width; the cleared byte after it ends the string.
    std::memcpy(p, value.data(), std::min(value.size(), size_t(f->width)));
    return true;
  }
  char* end;
  const char* v = value.c_str();
  if (f->type == PF_F32) {
    double d = std::strtod(v, &end);
    if (end == v || *end) return false;
    *static_cast<double*>(p) = double(float(d));
    return true;
  }
  // Base 0 also takes hex and octal; the low 32 bits are kept, so -1 becomes 0xFFFFFFFF.
  long long n = std::strtoll(v, &end, 0);
  if (end == v || *end) return false;
  uint32_t w = uint32_t(n);
  std::memcpy(p, &w, 4);
  return true;
}

}  // namespace

bool par_values_apply(DNode& node, const ParValues& values, std::string* bad) {
  for (const auto& [key, value] : values)
    if (!apply_one(node, key, value)) {
      if (bad) *bad = key;
      return false;
    }
  return true;
}

}  // namespace qlx::sim
