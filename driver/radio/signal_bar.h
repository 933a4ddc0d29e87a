#pragma once
// A device's signal value as a short text bar for the windows.
#include <string>

namespace qlx {

// The bar of ten cells for the value's level, a space, and the value in decimal.
std::string signal_bar(int value);

}  // namespace qlx
