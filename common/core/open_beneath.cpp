/*
 * Opens a name below a root folder without following links inside it or climbing out. open_root
 * refuses unfit names and opens the root; openat2 then resolves the name in one call, or open_walk
 * does it part by part when that call is missing or refused. errno is saved across each close, so
 * it still tells why the open failed. The path_below functions make a path relative to a root by
 * comparing text alone.
 */
#include "common/core/open_beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace qlx {
namespace {

// A kernel before 5.6 has no openat2, and some sandboxes refuse it.
bool no_openat2(int err) {
  return err == ENOSYS || err == EPERM;
}

// The same rules walked one component at a time.
int open_walk(int dir, const std::string& name, int flags, int mode) {
  size_t pos = 0;
  int at = dup(dir);
  if (at < 0) return -1;
  for (;;) {
    size_t slash = name.find('/', pos);
    std::string part = name.substr(pos, slash == std::string::npos ? slash : slash - pos);
    if (part == "..") {
      close(at);
      errno = EXDEV;
      return -1;
    }
    if (slash == std::string::npos) {
      // Only the last part gets the caller's flags. "a/" ends in an empty part, so it opens the
      // folder a itself.
      int fd = part.empty() || part == "."
                   ? openat(at, ".", flags | O_NOFOLLOW | O_CLOEXEC)
                   : openat(at, part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
      int e = errno;
      close(at);
      errno = e;
      return fd;
    }
    pos = slash + 1;
    if (part.empty() || part == ".") continue;
    // O_NOFOLLOW guards just the last part of a path, hence one openat for each folder. O_PATH
    // gives a handle to step from without read permission.
    int next = openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int e = errno;
    close(at);
    if (next < 0) {
      // A link where a folder should be reads as "not a folder" without following it.
      errno = e == ENOTDIR ? ELOOP : e;
      return -1;
    }
    at = next;
  }
}

}  // namespace

namespace {

bool has_parent_step(const std::string& name) {
  for (size_t at = 0; at < name.size();) {
    size_t end = name.find('/', at);
    if (end == std::string::npos) end = name.size();
    // Whole parts only: "a/../b" matches, "a..b" does not.
    if (name.compare(at, end - at, "..") == 0 && end - at == 2) return true;
    at = end + 1;
  }
  return false;
}

int open_root(const std::string& root, const std::string& name) {
  // Checked ahead of both routes so that they agree: openat2 alone would accept "a/../b", which
  // stays beneath the root, while open_walk refuses it.
  if (name.empty() || name[0] == '/' || has_parent_step(name)) {
    errno = name.empty() ? ENOENT : EXDEV;
    return -1;
  }
  // No O_NOFOLLOW here: the root itself may be a link.
  return open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

int open_beneath_walk(const std::string& root, const std::string& name, int flags, int mode) {
  int dir = open_root(root, name);
  if (dir < 0) return -1;
  int fd = open_walk(dir, name, flags, mode);
  int e = errno;
  close(dir);
  errno = e;
  return fd;
}

int open_beneath(const std::string& root, const std::string& name, int flags, int mode) {
  int dir = open_root(root, name);
  if (dir < 0) return -1;
  open_how how{};
  how.flags = uint64_t(flags | O_NOFOLLOW | O_CLOEXEC);
  // openat2 fails with EINVAL when a mode is given without a creating flag.
  how.mode = (flags & O_CREAT) ? uint64_t(mode) : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  int fd = int(syscall(SYS_openat2, dir, name.c_str(), &how, sizeof how));
  if (fd < 0 && no_openat2(errno)) fd = open_walk(dir, name, flags, mode);
  int e = errno;
  close(dir);
  errno = e;
  return fd;
}

bool path_below(const std::string& path, const std::string& root, std::string& relative) {
  if (path.empty() || path[0] != '/') {
    relative = path;
    return true;
  }
  std::string r = root;
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  // The character after the root must be a slash: for "/data", "/data/x" gives "x", but
  // "/database/x" and "/data/" are refused.
  if (path.size() <= r.size() + 1 || path.compare(0, r.size(), r) != 0 || path[r.size()] != '/')
    return false;
  relative = path.substr(r.size() + 1);
  return true;
}

ResolvedFolder resolve_folder(const std::string& configured) {
  ResolvedFolder f{configured, configured};
  char buf[PATH_MAX];
  // When realpath fails, as for a folder that does not exist, resolved keeps the configured text.
  if (!configured.empty() && realpath(configured.c_str(), buf)) f.resolved = buf;
  return f;
}

bool path_below(const std::string& path, const ResolvedFolder& folder, std::string& relative) {
  // Either spelling will do: with "/data/run" a link to "/disk2/run", both "/disk2/run/a" and
  // "/data/run/a" give "a".
  return path_below(path, folder.resolved, relative) ||
         (!folder.configured.empty() && folder.configured[0] == '/' &&
          path_below(path, folder.configured, relative));
}

}  // namespace qlx
