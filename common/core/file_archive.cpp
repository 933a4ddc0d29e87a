#include "common/core/file_archive.h"

#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// The archive name for `src`: the first of NAME, BASE-2.EXT, ... that is free (same -1) or
// holds the same bytes (same 1); empty when none of them is.
std::string archive_name(const std::string& src, const std::string& dir, const std::string& name,
                         int* same_out, bool* renamed) {
  size_t dot = name.rfind('.');
  if (dot == 0 || dot == std::string::npos) dot = name.size();
  for (int n = 1; n < 1000; n++) {
    std::string candidate =
        dir + "/" +
        (n == 1 ? name : name.substr(0, dot) + "-" + std::to_string(n) + name.substr(dot));
    int same = same_content(src, candidate);
    if (same == 0) continue;
    *same_out = same;
    *renamed = n > 1;
    return candidate;
  }
  return {};
}

long size_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? long(st.st_size) : 0;
}

}  // namespace

Archived archive_file(const std::string& src, const std::string& dir, const std::string& name) {
  Archived r;
  int same = 0;
  r.path = archive_name(src, dir, name, &same, &r.renamed);
  if (r.path.empty()) {
    r.code = -10004;
    errno = EEXIST;
    return r;
  }
  if (same == 1) {
    r.code = size_of(r.path);
    return r;
  }
  r.code = file_copy(src, r.path);
  r.copied = r.code >= 0;
  if (r.code < 0) r.path.clear();
  return r;
}

Archived archive_made_copy(const std::string& made, const std::string& dir,
                           const std::string& name) {
  Archived r;
  int same = 0;
  r.path = archive_name(made, dir, name, &same, &r.renamed);
  if (r.path.empty()) {
    ::unlink(made.c_str());
    r.code = -10004;
    errno = EEXIST;
    return r;
  }
  if (same == 1) {
    ::unlink(made.c_str());
    r.code = size_of(r.path);
    return r;
  }
  // link() rather than rename(): a file that appeared under the name meanwhile is kept.
  if (::link(made.c_str(), r.path.c_str()) != 0) {
    int e = errno;
    ::unlink(made.c_str());
    errno = e;
    r.code = -10005;
    r.path.clear();
    return r;
  }
  ::unlink(made.c_str());
  r.code = size_of(r.path);
  r.copied = true;
  return r;
}

}  // namespace qlx
