#pragma once
// The digest of a read-out's readings: SHA-256 over one line per reading, in the order of
// time and channel: "t channel value error\n" with the logger's time (the corrected one is
// recomputed when contacts arrive), the value as the shortest text that reads back as the
// same double, and "-" for a missing value or error code.
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <string>

#include "store/sql_db.h"

namespace qlx::store {

class Sha256 {
 public:
  Sha256();
  void add(const char* data, size_t n);
  void add(const std::string& s) { add(s.data(), s.size()); }
  std::string hex();  // ends it

 private:
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
};

// Readings into the digests of their read-outs, a few bytes each: the lines are gathered and
// handed on in large updates. One per thread; the digests it feeds are its own meanwhile.
class RowHasher {
 public:
  RowHasher() { buf_.reserve(kChunk + 128); }
  ~RowHasher() = default;
  // cells: t, channel, value, error as a scan gives them.
  void add(Sha256& to, const SqlNumber* cells) {
    if (&to != to_) {
      flush();
      to_ = &to;
    }
    line(cells);
    if (buf_.size() >= kChunk) flush();
  }
  // Before a digest it fed is ended (or goes away).
  void flush();

 private:
  static constexpr size_t kChunk = 65536;
  void line(const SqlNumber* cells);
  Sha256* to_ = nullptr;
  std::string buf_;
};

}  // namespace qlx::store
