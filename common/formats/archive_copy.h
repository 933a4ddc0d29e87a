#pragma once
// The archive copy of a readout, made from the bytes as the conversion reads them. While they
// match the file the archive holds under that name, nothing is written: converting a readout
// again reads the archived one once instead of writing a copy and reading both back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/core/file_archive.h"

namespace qlx {

class ArchiveCopy {
 public:
  // `made`: where a copy is written when one is needed (a file in `dir`); `size`: the bytes
  // that will come.
  ArchiveCopy(std::string made, std::string dir, std::string name, long size);
  ArchiveCopy(const ArchiveCopy&) = delete;
  ArchiveCopy& operator=(const ArchiveCopy&) = delete;
  ~ArchiveCopy();

  // False once the copy cannot be written (errno says why); the bytes after it are ignored.
  bool add(const uint8_t* p, size_t n);
  // As archive_made_copy: where the bytes lie in the archive, and whether they were copied.
  Archived finish();

 private:
  bool start_copy();
  std::string made_, dir_, name_;
  void drop_archived();
  // The archive's file, mapped (its files are never rewritten in place) and compared while it
  // matches: no copy of it is read.
  const uint8_t* archived_ = nullptr;
  size_t archived_size_ = 0;
  FILE* copy_ = nullptr;
  size_t matched_ = 0;
  bool ok_ = true;
};

}  // namespace qlx
