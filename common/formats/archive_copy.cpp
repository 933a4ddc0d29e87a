#include "common/formats/archive_copy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace qlx {

ArchiveCopy::ArchiveCopy(std::string made, std::string dir, std::string name, long size)
    : made_(std::move(made)), dir_(std::move(dir)), name_(std::move(name)) {
  // Only a plain file of the same size can hold the same bytes; anything else is for
  // archive_made_copy to judge (another name beside it, or a failure).
  std::string there = dir_ + "/" + name_;
  struct stat st {};
  if (::lstat(there.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == size)
    archived_ = std::fopen(there.c_str(), "rb");
  if (!archived_) ok_ = start_copy();
}

ArchiveCopy::~ArchiveCopy() {
  if (archived_) std::fclose(archived_);
  if (copy_) {
    std::fclose(copy_);
    ::unlink(made_.c_str());
  }
}

// From here on the bytes are written; those that matched so far are the archive's own.
bool ArchiveCopy::start_copy() {
  copy_ = std::fopen(made_.c_str(), "wb");
  bool ok = copy_ != nullptr;
  if (archived_) {
    ok = ok && std::fseek(archived_, 0, SEEK_SET) == 0;
    char buf[65536];
    for (long left = matched_; ok && left > 0;) {
      size_t n = std::fread(buf, 1, size_t(std::min<long>(left, long(sizeof buf))), archived_);
      ok = n > 0 && std::fwrite(buf, 1, n, copy_) == n;
      left -= long(n);
    }
    std::fclose(archived_);
    archived_ = nullptr;
  }
  if (!ok && !errno) errno = EIO;
  return ok;
}

bool ArchiveCopy::add(const uint8_t* p, size_t n) {
  if (!ok_) return false;
  if (archived_) {
    char buf[65536];
    size_t done = 0;
    while (done < n) {
      size_t want = std::min(n - done, sizeof buf);
      if (std::fread(buf, 1, want, archived_) != want || std::memcmp(buf, p + done, want) != 0)
        break;
      done += want;
      matched_ += long(want);
    }
    if (done == n) return true;
    p += done;
    n -= done;
    if (!(ok_ = start_copy())) return false;
  }
  ok_ = std::fwrite(p, 1, n, copy_) == n;
  return ok_;
}

Archived ArchiveCopy::finish() {
  if (archived_) {
    // Every byte matched; a file that grew meanwhile is not the same.
    bool at_end = std::fgetc(archived_) == EOF && !std::ferror(archived_);
    if (at_end) {
      std::fclose(archived_);
      archived_ = nullptr;
      return Archived{dir_ + "/" + name_, matched_, false, false};
    }
    if (!(ok_ = start_copy())) return Archived{{}, -1, false, false};
  }
  bool ok = ok_ && copy_ && std::fclose(copy_) == 0;
  if (copy_ && !ok_) std::fclose(copy_);
  copy_ = nullptr;
  if (!ok) {
    ::unlink(made_.c_str());
    return Archived{{}, -1, false, false};
  }
  return archive_made_copy(made_, dir_, name_);
}

}  // namespace qlx
