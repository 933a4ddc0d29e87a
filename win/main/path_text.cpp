/*
 * Cuts a path to its folder: "C:\data\a.csv" gives "C:/data", "a.csv" gives "." and "/a" gives
 * "/".
 */
#include "win/main/path_text.h"

#include <algorithm>

namespace qlx {

std::string folder_of(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace qlx
