#include "common/formats/archive_copy.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace qlx {

ArchiveCopy::ArchiveCopy(std::string made, std::string dir, std::string name, long size)
    : made_(std::move(made)), dir_(std::move(dir)), name_(std::move(name)) {
  // Only a plain file of the same size can hold the same bytes; anything else is for
  // archive_made_copy to judge (another name beside it, or a failure).
  std::string there = dir_ + "/" + name_;
  int fd = ::open(there.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == size && size > 0) {
    void* m = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (m != MAP_FAILED) {
      archived_ = static_cast<const uint8_t*>(m);
      archived_size_ = size_t(size);
    }
  }
  if (fd >= 0) ::close(fd);
  if (!archived_) ok_ = start_copy();
}

ArchiveCopy::~ArchiveCopy() {
  drop_archived();
  if (copy_) {
    std::fclose(copy_);
    ::unlink(made_.c_str());
  }
}

void ArchiveCopy::drop_archived() {
  if (archived_) ::munmap(const_cast<uint8_t*>(archived_), archived_size_);
  archived_ = nullptr;
}

// From here on the bytes are written; those that matched so far are the archive's own.
bool ArchiveCopy::start_copy() {
  errno = 0;
  copy_ = std::fopen(made_.c_str(), "wb");
  bool ok = copy_ && (matched_ == 0 || std::fwrite(archived_, 1, matched_, copy_) == matched_);
  drop_archived();
  if (!ok && !errno) errno = EIO;
  return ok;
}

bool ArchiveCopy::add(const uint8_t* p, size_t n) {
  if (!ok_) return false;
  if (archived_) {
    if (n <= archived_size_ - matched_ && std::memcmp(archived_ + matched_, p, n) == 0) {
      matched_ += n;
      return true;
    }
    if (!(ok_ = start_copy())) return false;
  }
  ok_ = std::fwrite(p, 1, n, copy_) == n;
  return ok_;
}

Archived ArchiveCopy::finish() {
  if (archived_) {
    // Fewer bytes came than the archived file holds: another file.
    if (matched_ == archived_size_) {
      drop_archived();
      return Archived{dir_ + "/" + name_, long(matched_), false, false};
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
