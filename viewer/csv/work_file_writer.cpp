/*
 * Collects text in memory and writes it in large blocks; a short write or a failed close sets a
 * flag that close() reports.
 */
#include "viewer/csv/work_file_writer.h"

#include <charconv>

namespace qlx {

WorkFileWriter::~WorkFileWriter() {
  close();
}

bool WorkFileWriter::open(const std::string& path) {
  if (path.empty()) return true;
  file_ = std::fopen(path.c_str(), "wb");
  // put() appends before it compares the size, so the buffer can pass FLUSH_AT by one piece.
  buf_.reserve(FLUSH_AT + 4096);
  return file_ != nullptr;
}

void WorkFileWriter::put_long(long v) {
  if (!file_) return;
  char tmp[24];
  auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
  buf_.append(tmp, r.ptr);
}

void WorkFileWriter::flush() {
  if (!file_ || buf_.empty()) return;
  if (std::fwrite(buf_.data(), 1, buf_.size(), file_) != buf_.size()) failed_ = true;
  buf_.clear();
}

bool WorkFileWriter::close() {
  // A repeated call, such as the destructor's, changes nothing.
  if (!file_) return !failed_;
  flush();
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

}  // namespace qlx
