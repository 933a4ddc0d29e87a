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
  if (fd < 0) {
    error_ = errno;
    return false;
  }
  if (!buf_) buf_.reset(new char[CAP]);
  fd_ = fd;
  owned_ = true;
  failed_ = false;
  return true;
}

void OutFile::attach(FILE* stream) {
  close();
  if (!buf_) buf_.reset(new char[CAP]);
  stream_ = stream;
  fd_ = stream ? ::fileno(stream) : -1;
  owned_ = false;
  failed_ = false;
}

void OutFile::raw_write(const char* p, size_t n) {
  if (n == 0) return;
  // What others wrote into the stream goes first.
  if (stream_ && std::fflush(stream_) != 0) {
    fail();
    return;
  }
  while (n) {
    ssize_t w = ::write(fd_, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = EIO;
      fail();
      return;
    }
    p += w;
    n -= size_t(w);
  }
}

void OutFile::fail() {
  if (!failed_) error_ = errno ? errno : EIO;
  failed_ = true;
}

void OutFile::flush() {
  if (fd_ < 0) return;
  raw_write(buf_.get(), len_);
  len_ = 0;
}

bool OutFile::close() {
  if (fd_ < 0) return true;
  flush();
  if (owned_ && ::close(fd_) != 0) fail();
  bool ok = !failed_;
  fd_ = -1;
  stream_ = nullptr;
  owned_ = false;
  return ok;
}

}  // namespace qlx
