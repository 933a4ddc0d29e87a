/*
 * Writes the new bytes to a temporary file in the same folder, then renames it over the target, so
 * a reader sees the old or the new content whole.
 */
#include "common/core/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qlx {

int file_replace(const std::string& path, const void* data, size_t size, mode_t mode) {
  struct stat st;
  // lstat looks at a link itself; stat would report its target, and the rename would then replace
  // the link.
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return FILE_REPLACE_NOT_REGULAR;
  errno = 0;
  if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) return -2;
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (fd < 0) return -2;
  const char* p = static_cast<const char*>(data);
  bool ok = true;
  for (size_t off = 0; ok && off < size;) {
    ssize_t w = ::write(fd, p + off, size - off);
    if (w <= 0)
      ok = false;
    else
      off += size_t(w);
  }
  // The data must reach the disk before the name does, or a crash could leave the name on an
  // incomplete file.
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(tmp.c_str());
  return ok ? 0 : -1;
}

std::string file_replace_problem(int code) {
  if (code == FILE_REPLACE_NOT_REGULAR)
    return "not a regular file (a device, FIFO, folder or link is never replaced)";
  return errno ? std::strerror(errno) : "";
}

}  // namespace qlx
