#pragma once
// The normalised copy of a loaded file, written through a large buffer. Write errors are
// remembered and reported once at the end.
#include <cstdio>
#include <string>
#include <string_view>

namespace qlx {

// Between the fields of a work-file line.
inline constexpr std::string_view WORK_SEPARATOR = ",          ";

class WorkFileWriter {
 public:
  WorkFileWriter() = default;
  ~WorkFileWriter();
  WorkFileWriter(const WorkFileWriter&) = delete;
  WorkFileWriter& operator=(const WorkFileWriter&) = delete;

  // An empty path opens nothing and every write is dropped.
  bool open(const std::string& path);
  void put(std::string_view s) {
    if (!file_) return;
    buf_.append(s);
    if (buf_.size() >= FLUSH_AT) flush();
  }
  void put(char c) {
    if (!file_) return;
    buf_.push_back(c);
  }
  void put_long(long v);
  // False when any write failed.
  bool close();

 private:
  static constexpr size_t FLUSH_AT = 1 << 20;
  void flush();
  FILE* file_ = nullptr;
  std::string buf_;
  bool failed_ = false;
};

}  // namespace qlx
