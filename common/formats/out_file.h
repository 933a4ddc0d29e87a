#pragma once
// A write-only file with its own buffer: the conversion writes millions of short pieces, and
// hands them to the system in few large writes of their own (not through stdio's small
// buffer, which splits every flush in three).
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace qlx {

class OutFile {
 public:
  OutFile() = default;
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  ~OutFile() { close(); }

  // Creates the file new for binary writing (an old file or link of that name is removed
  // first); false when it cannot be created (error() says why).
  bool open(const std::string& path);
  // Writes to a stream that stays open (the console); never closed by close().
  void attach(FILE* stream);
  bool is_open() const { return fd_ >= 0; }
  bool is_file() const { return fd_ >= 0 && owned_; }

  void write(const char* p, size_t n) {
    if (fd_ < 0) return;
    if (n > CAP - len_) {
      flush();
      if (n > CAP) {
        raw_write(p, n);
        return;
      }
    }
    std::memcpy(buf_.get() + len_, p, n);
    len_ += n;
  }
  void put(char c) {
    if (fd_ < 0) return;
    if (len_ == CAP) flush();
    buf_[len_++] = c;
  }
  void write(const std::string& s) { write(s.data(), s.size()); }
  // Room for n <= 65536 bytes written in place, then commit(the bytes used): a line is built
  // where it will be flushed from, not copied there.
  char* reserve(size_t n) {
    if (!buf_) buf_.reset(new char[CAP]);
    if (n > CAP - len_) flush();
    return buf_.get() + len_;
  }
  void commit(size_t n) {
    if (fd_ >= 0) len_ += n;
  }
  void flush();
  // Flushes and closes; false when anything could not be written.
  bool close();
  bool failed() const { return failed_; }
  // The system's errno of the first failure to open or write, 0 when none.
  int error() const { return error_; }

 private:
  // Large enough that the system's cost per write call is lost in its cost per byte, small
  // enough to stay in the processor's cache.
  static constexpr size_t CAP = 1 << 18;
  void raw_write(const char* p, size_t n);
  void fail();
  int fd_ = -1;
  FILE* stream_ = nullptr;  // an attached stream, flushed before each write to keep the order
  bool owned_ = false;
  bool failed_ = false;
  int error_ = 0;
  size_t len_ = 0;
  std::unique_ptr<char[]> buf_;  // allocated when a target is set
};

}  // namespace qlx
