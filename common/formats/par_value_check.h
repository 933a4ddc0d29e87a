#pragma once
// Whether a value text of the parameter text file fits its field, for readers that must not
// store a wrapped or zero value in place of what was written.
#include <string>

#include "common/formats/par_fields.h"

namespace qlx {

// True when `value` is a number of the field's kind inside its range (texts always fit: they
// are cut to their field). Otherwise false with `why` saying what is wrong.
bool par_value_check(const ParField& f, const std::string& value, std::string& why);

}  // namespace qlx
