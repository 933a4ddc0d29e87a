#include "common/core/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/core/file_replace.h"
#include "common/core/home_dir.h"
#include "common/core/log.h"

namespace qlx {

Config& config() {
  static Config c;
  return c;
}

namespace {

constexpr const char* INI_HEADER = "+I QLX_V3 c";

std::string ini_text(const Config& c) {
  char buf[512];
  std::string s = std::string(INI_HEADER) + "\n";
  s += c.data_dir + "\t data_path\n";
  std::snprintf(buf, sizeof buf,
                "%u\t logfile_level\n%u\t conv_bits\n%u\t wakepolicy\n%u\t rf_netz\n"
                "%u\t broadcast_flag\n%d\t serverindex\n%d\t camqual\n",
                c.logfile_level, c.conv_bits, c.wakepolicy, c.rf_netz, c.broadcast_flag,
                c.serverindex, c.camqual);
  s += buf;
  if (c.with_xnets) s += c.xnets + "\t xnets\n";
  if (!c.store.empty()) s += c.store + "\t Store\n";
  if (c.clock_drift_limit_ppm != 50) {
    std::snprintf(buf, sizeof buf, "%g\t clock_drift_limit_ppm\n", c.clock_drift_limit_ppm);
    s += buf;
  }
  return s;
}

// Applies one "value<TAB>[ ]key" line; false when the line has no TAB.
bool apply_line(Config& c, const char* line) {
  const char* tab = std::strchr(line, '\t');
  if (!tab) return false;
  std::string value(line, size_t(tab - line));
  const char* k = tab + 1;
  if (*k == ' ') ++k;
  const char* ke = k;
  while (static_cast<unsigned char>(*ke) > 32 && static_cast<unsigned char>(*ke) < 128) ++ke;
  std::string key(k, size_t(ke - k));
  auto u = [&] { return uint32_t(std::strtoul(value.c_str(), nullptr, 10)); };
  auto i = [&] { return int32_t(std::strtol(value.c_str(), nullptr, 10)); };
  if (key == "data_path")
    c.data_dir = value.substr(0, PATH_TEXT_MAX);
  else if (key == "logfile_level")
    c.logfile_level = u();
  else if (key == "conv_bits")
    c.conv_bits = u();
  else if (key == "wakepolicy")
    c.wakepolicy = u();
  else if (key == "broadcast_flag")
    c.broadcast_flag = u();
  else if (key == "rf_netz")
    c.rf_netz = u();
  else if (key == "serverindex")
    c.serverindex = i();
  else if (key == "camqual")
    c.camqual = i();
  else if (key == "xnets")
    c.xnets = value.substr(0, 128);
  else if (key == "Store")
    c.store = value.substr(0, PATH_TEXT_MAX);
  else if (key == "clock_drift_limit_ppm") {
    char* end = nullptr;
    double v = std::strtod(value.c_str(), &end);
    if (end != value.c_str() && v > 0 && v < 1e6) c.clock_drift_limit_ppm = v;
  }
  return true;
}

}  // namespace

int core_init(const char* title, const char* app_name, const char* parg0, const char* files_dir,
              const char* cache_dir, const char* log_dir) {
  QLX_ASSERT(parg0);
  Config& c = config();
  log_set_path("");
  std::string dir = parg0;
  if (dir.empty()) {
    message_box(4, "No Path for INI-File!");
    return -1;
  }
  if (dir.back() == '/' || dir.back() == '\\') {
    dir.pop_back();
  } else {
    auto p = dir.find_last_of('\\');
    if (p == std::string::npos) p = dir.find_last_of('/');
    if (p != std::string::npos) dir.erase(p);
  }
  // A relative folder would be stored in the data path and mean another folder on every
  // run started elsewhere.
  auto absolute = [](std::string d) {
    char cwd[PATH_MAX];
    if (!d.empty() && d[0] != '/' && ::getcwd(cwd, sizeof cwd))
      d = std::string(cwd) + (d == "." ? "" : "/" + d);
    return d;
  };
  dir = absolute(dir);
  c.exe_dir = dir.substr(0, PATH_TEXT_MAX);
  c.title = title ? title : "";
  c.app_name = app_name ? app_name : "";
  c.ini_path = c.exe_dir + "/" + c.app_name + ".ini";
  c.files_dir = files_dir && *files_dir ? absolute(files_dir) : c.exe_dir;
  c.data_dir = c.files_dir + "/data";
  c.cache_dir = cache_dir && *cache_dir ? absolute(cache_dir) : c.files_dir + "/cache";
  c.config_dirty = true;

  FILE* f = std::fopen(c.ini_path.c_str(), "r");
  if (!f) {
    message_box(1, "First Start of Software (No INI-File: '%s').", c.ini_path.c_str());
    ini_write();
    f = std::fopen(c.ini_path.c_str(), "r");
    if (!f) {
      message_box(3, "Can't write '%s'", c.ini_path.c_str());
      return -10001;
    }
  }
  // Whole lines, however long: a long data path must not split into a second, TAB-less line
  // that would make the program reject the file it wrote itself.
  char* line = nullptr;
  size_t line_cap = 0;
  int counted = 0;
  bool bad = false;
  bool first = true;
  ssize_t got;
  while ((got = ::getline(&line, &line_cap, f)) >= 0) {
    size_t n = size_t(got);
    while (n && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
    if (first) {
      first = false;
      if (std::strncmp(line, INI_HEADER, 11) != 0) {
        bad = true;
        break;
      }
      continue;
    }
    if (n < 2) continue;
    ++counted;
    if (!apply_line(c, line)) {
      bad = true;
      break;
    }
  }
  std::free(line);
  if (first) bad = true;  // empty file
  std::fclose(f);
  if (bad) {
    message_box(2, "INI-File: Error in Line %d '%s.ini' (Format)", counted, c.app_name.c_str());
    return -counted;
  }
  c.config_dirty = false;
  if (!dir_usable(c.data_dir)) make_dirs(c.data_dir);
  std::vector<std::string> moved;
  if (log_dir && *log_dir) {
    c.log_dir = absolute(log_dir);
    // The logs the data path kept before they had a folder of their own.
    move_folder_contents(c.data_dir + "/log", c.log_dir, moved);
  } else {
    c.log_dir = c.data_dir + "/log";
  }
  if (c.logfile_level != 0) {
    if (!dir_usable(c.log_dir)) make_dirs(c.log_dir);
    log_set_path(c.log_dir + "/" + c.app_name + "_log.txt");
  } else {
    log_set_path("");
  }
  for (const std::string& note : moved) log_printf("%s", note.c_str());
  return counted;
}

int core_init_home(const char* title, const char* app_name, const char* program_name) {
  Home h = home();
  std::string exe = h.settings + "/" + program_name;
  int r = core_init(title, app_name, exe.c_str(), h.files.c_str(), h.cache.c_str(), h.logs.c_str());
  for (const std::string& note : h.notes) log_printf("%s", note.c_str());
  return r;
}

int ini_write() {
  Config& c = config();
  if (!c.config_dirty) return 0;
  // Replaced whole, so a crash or a full disk half-way leaves the previous settings intact;
  // a file the user made read-only stays unwritten.
  std::string text = ini_text(c);
  int r = file_replace(c.ini_path, text.data(), text.size(), 0644);
  if (r == FILE_REPLACE_NOT_REGULAR) {
    message_box(3, "INI-File: Can't open '%s.ini' (Write): %s", c.app_name.c_str(),
                file_replace_problem(r).c_str());
    return -1;
  }
  if (r != 0) {
    message_box(3, "INI-File: Can't open '%s.ini' (Write)", c.app_name.c_str());
    return -1;
  }
  return 0;
}

int logger_dirs(uint32_t serial) {
  Config& c = config();
  char sno[16];
  std::snprintf(sno, sizeof sno, "%06X", serial & 0xFFFFFFu);
  int bits = 0;
  std::string d = c.data_dir + "/" + sno;
  if (!dir_usable(d)) {
    make_dirs(d);
    log_printf("New Logger: '%06X'\n", serial & 0xFFFFFFu);
    bits |= 1;
  }
  if (!dir_usable(d + "/raw")) {
    make_dirs(d + "/raw");
    bits |= 4;
  }
  if (!dir_usable(d + "/par")) {
    make_dirs(d + "/par");
    bits |= 2;
  }
  return bits;
}

long file_link_or_copy(const std::string& src, const std::string& dst) {
  struct stat a, b;
  if (::stat(src.c_str(), &a) != 0 || !S_ISREG(a.st_mode)) return -10003;
  if (::stat(dst.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
    return long(a.st_size);
  // What lies under the name (a planted link too) goes; the link is made new.
  if (::lstat(dst.c_str(), &b) == 0 && ::unlink(dst.c_str()) != 0) return -10004;
  if (::link(src.c_str(), dst.c_str()) == 0) return long(a.st_size);
  return file_copy(src, dst);
}

long file_copy(const std::string& src, const std::string& dst) {
  FILE* in = std::fopen(src.c_str(), "rb");
  if (!in) return -10003;
  struct stat a, b;
  // A folder opens for reading too, but has no bytes to copy.
  if (::fstat(fileno(in), &a) != 0 || !S_ISREG(a.st_mode)) {
    std::fclose(in);
    return -10003;
  }
  std::fseek(in, 0, SEEK_END);
  long size = std::ftell(in);
  std::fseek(in, 0, SEEK_SET);
  // The same file on disk (by identity, not by spelling): copying would truncate it.
  if (::stat(dst.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
    std::fclose(in);
    return size;
  }
  // A destination that cannot be replaced is a failure: the caller would go on with the old
  // file as if it were the copy.
  if (::lstat(dst.c_str(), &b) == 0 && ::unlink(dst.c_str()) != 0) {
    std::fclose(in);
    return -10004;
  }
  // Created new, so a link planted under the name is never written through.
  int fd = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  FILE* out = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (!out) {
    int e = errno;
    if (fd >= 0) ::close(fd);
    std::fclose(in);
    errno = e;
    return -10004;
  }
  char buf[65536];
  long total = 0;
  size_t n;
  int err = 0;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
    size_t w = std::fwrite(buf, 1, n, out);
    total += long(w);
    if (w != n) {
      err = errno;
      break;
    }
  }
  std::fclose(in);
  if (std::fclose(out) != 0 && err == 0) err = errno;
  if (err == 0 && total == size) return total;
  // A short copy (a full disk) is no copy: nothing is left that could pass for one.
  ::unlink(dst.c_str());
  errno = err ? err : EIO;
  return -10005;
}

}  // namespace qlx
