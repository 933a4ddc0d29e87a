#include "common/core/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace qlx {

int file_replace(const std::string& path, const void* data, size_t size, mode_t mode) {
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
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(tmp.c_str());
  return ok ? 0 : -1;
}

}  // namespace qlx
