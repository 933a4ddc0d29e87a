#include "tools/qlx_ctl/text_input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tools/qlx_ctl/stop_request.h"

namespace qlx::ctl {
namespace {

constexpr int POLL_MS = 100;

// Reads fd to its end; false with why when it holds more than max_bytes or a stop came.
bool read_all(int fd, size_t max_bytes, bool poll_first, std::string& out, std::string& why) {
  char buf[8192];
  for (;;) {
    if (stop_requested()) {
      why = "stopped";
      return false;
    }
    if (poll_first) {
      pollfd p{fd, POLLIN, 0};
      int r = poll(&p, 1, POLL_MS);
      if (r == 0 || (r < 0 && errno == EINTR)) continue;
    }
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      why = std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    if (out.size() + size_t(n) > max_bytes) {
      why = "larger than " + std::to_string(max_bytes) + " bytes";
      return false;
    }
    out.append(buf, size_t(n));
  }
}

}  // namespace

bool read_text_input(const std::string& path, size_t max_bytes, std::string& out,
                     std::string& why) {
  out.clear();
  if (path == "-") return read_all(0, max_bytes, true, out, why);
  // Non-blocking, so that opening a FIFO nobody writes to returns at once; the type is then
  // checked on what was opened, not on the name.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  bool ok = fstat(fd, &st) == 0;
  if (!ok) {
    why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
    ok = false;
  } else if (size_t(st.st_size) > max_bytes) {
    why = "larger than " + std::to_string(max_bytes) + " bytes";
    ok = false;
  } else {
    ok = read_all(fd, max_bytes, false, out, why);
  }
  close(fd);
  return ok;
}

std::string private_temp_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/qlx_ctl_XXXXXX";
  if (!mkdtemp(tmpl.data())) return {};
  return tmpl;
}

}  // namespace qlx::ctl
