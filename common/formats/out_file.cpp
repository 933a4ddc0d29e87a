#include "common/formats/out_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace qlx {

bool OutFile::open(const std::string& path) {
  close();
  error_ = 0;
  // Always a new file: a link planted under the name (or a hard link to another file) is
  // replaced, never written through.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    error_ = errno;
    return false;
  }
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  FILE* f = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (!f) {
    error_ = errno;
    if (fd >= 0) ::close(fd);
    return false;
  }
  if (!buf_) buf_.reset(new char[CAP]);
  f_ = f;
  owned_ = true;
  failed_ = false;
  return true;
}

void OutFile::attach(FILE* stream) {
  close();
  if (!buf_) buf_.reset(new char[CAP]);
  f_ = stream;
  owned_ = false;
  failed_ = false;
}

void OutFile::raw_write(const char* p, size_t n) {
  if (n && std::fwrite(p, 1, n, f_) != n) fail();
}

void OutFile::fail() {
  if (!failed_) error_ = errno ? errno : EIO;
  failed_ = true;
}

void OutFile::flush() {
  if (!f_) return;
  raw_write(buf_.get(), len_);
  len_ = 0;
  if (!owned_) std::fflush(f_);
}

bool OutFile::close() {
  if (!f_) return true;
  flush();
  if (owned_ && std::fclose(f_) != 0) fail();
  bool ok = !failed_;
  f_ = nullptr;
  owned_ = false;
  return ok;
}

}  // namespace qlx
