#include "common/formats/out_file.h"

namespace qlx {

bool OutFile::open(const std::string& path) {
  close();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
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
  if (n && std::fwrite(p, 1, n, f_) != n) failed_ = true;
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
  bool ok = !failed_;
  if (owned_ && std::fclose(f_) != 0) ok = false;
  f_ = nullptr;
  owned_ = false;
  return ok;
}

}  // namespace qlx
