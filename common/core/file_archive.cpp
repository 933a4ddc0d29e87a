#include "common/core/file_archive.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/core/config.h"

namespace qlx {
namespace {

// -1 no file there, 1 a plain file with the same bytes, 0 something else.
int same_content(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::lstat(b.c_str(), &sb) != 0) return errno == ENOENT ? -1 : 0;
  if (!S_ISREG(sb.st_mode) || ::stat(a.c_str(), &sa) != 0 || sa.st_size != sb.st_size) return 0;
  std::FILE* fa = std::fopen(a.c_str(), "rb");
  std::FILE* fb = std::fopen(b.c_str(), "rb");
  int same = fa && fb;
  char x[65536], y[65536];
  while (same) {
    size_t n = std::fread(x, 1, sizeof x, fa), m = std::fread(y, 1, sizeof y, fb);
    if (n != m || std::memcmp(x, y, n) != 0) same = 0;
    if (n == 0 || n != m) break;
  }
  if (fa) std::fclose(fa);
  if (fb) std::fclose(fb);
  return same;
}

}  // namespace

Archived archive_file(const std::string& src, const std::string& dir, const std::string& name) {
  Archived r;
  size_t dot = name.rfind('.');
  if (dot == 0 || dot == std::string::npos) dot = name.size();
  for (int n = 1; n < 1000; n++) {
    std::string candidate =
        dir + "/" +
        (n == 1 ? name : name.substr(0, dot) + "-" + std::to_string(n) + name.substr(dot));
    int same = same_content(src, candidate);
    if (same == 0) continue;
    r.path = candidate;
    r.renamed = n > 1;
    if (same == 1) {
      struct stat st {};
      r.code = ::stat(candidate.c_str(), &st) == 0 ? long(st.st_size) : 0;
      return r;
    }
    r.code = file_copy(src, candidate);
    r.copied = r.code >= 0;
    if (r.code < 0) r.path.clear();
    return r;
  }
  r.code = -10004;
  errno = EEXIST;
  return r;
}

}  // namespace qlx
