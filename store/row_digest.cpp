/*
 * Writes each reading as a line of text and hashes the lines with OpenSSL's EVP interface.
 * RowHasher gathers lines in one buffer for the digest it is feeding, so its flush() has to run
 * before that digest's hex(), or the last lines are missing from the hash.
 */
#include "store/row_digest.h"

#include <charconv>

namespace qlx::store {

Sha256::Sha256() : ctx_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
  if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1)
    throw StoreError("SHA-256 is not available");
}

void Sha256::add(const char* data, size_t n) {
  if (n) EVP_DigestUpdate(ctx_.get(), data, n);
}

std::string Sha256::hex() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx_.get(), md, &len);
  static const char digits[] = "0123456789abcdef";
  std::string h;
  for (unsigned i = 0; i < len; ++i) {
    // High half of the byte first: 0xA7 gives "a7".
    h += digits[md[i] >> 4];
    h += digits[md[i] & 15];
  }
  return h;
}

void RowHasher::flush() {
  if (to_ && !buf_.empty()) to_->add(buf_);
  buf_.clear();
}

// A reading at t 1000 on channel 2 with no value and error 5 becomes "1000 2 - 5\n".
void RowHasher::line(const SqlNumber* c) {
  // Room for the longest line: 20 + 11 + 24 + 11 characters and the separators.
  const size_t at = buf_.size();
  buf_.resize(at + 80);
  char* p = buf_.data() + at;
  char* end = p + 80;
  p = std::to_chars(p, end, c[0].i).ptr;
  *p++ = ' ';
  p = std::to_chars(p, end, c[1].i).ptr;
  *p++ = ' ';
  if (c[2].null)
    *p++ = '-';
  else
    p = std::to_chars(p, end, c[2].d).ptr;
  *p++ = ' ';
  if (c[3].null)
    *p++ = '-';
  else
    p = std::to_chars(p, end, c[3].i).ptr;
  *p++ = '\n';
  buf_.resize(size_t(p - buf_.data()));
}

}  // namespace qlx::store
