#pragma once
// Small path helpers for texts that may hold either separator.
#include <string>

namespace qlx {

// The folder of a path: every "\" read as "/", cut at the last "/".
std::string folder_of(std::string path);

}  // namespace qlx
