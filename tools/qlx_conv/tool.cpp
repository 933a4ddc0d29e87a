#include "tools/qlx_conv/tool.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "common/core/binfield.h"
#include "common/core/config.h"
#include "common/core/home_dir.h"
#include "common/formats/par_file.h"

namespace qlx::conv {

void tool_init(Tool& tool) {
  static bool done = false;
  if (done) return;
  done = true;
  if (!tool.home.empty()) {
    make_dirs(tool.home);
    ::setenv("QLX_HOME", tool.home.c_str(), 1);
  }
  // The shell's title, so that converted files are the same from either program.
  core_init_home("QLX-SHELL V3.99", "qlx_v3", "qlx_conv");
}

std::string file_name(const std::string& path) {
  size_t s = path.find_last_of('/');
  if (s == std::string::npos) s = path.find_last_of('\\');
  return s == std::string::npos ? path : path.substr(s + 1);
}

bool serial_from_name(const std::string& path, uint32_t* sno) {
  std::string name = file_name(path);
  size_t i = 0;
  uint32_t v = 0;
  while (i < name.size() && i < 8 && std::isxdigit(static_cast<unsigned char>(name[i]))) {
    char c = name[i];
    v = v * 16 + uint32_t(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    ++i;
  }
  if (i == 0 || i >= name.size() || name[i] != '_') return false;
  *sno = v & 0xFFFFFF;
  return true;
}

int load_par_file(const std::string& path) {
  ParState& ps = par_state();
  uint32_t sno = 0;
  if (!serial_from_name(path, &sno)) {
    uint8_t head[4] = {};
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      if (std::fread(head, 1, 4, f) != 4) head[0] = 0xFF;
      std::fclose(f);
    }
    sno = get_u32_be(head);
  }
  ps.expected_sno = sno;
  int r = par_file_load(ps, path.c_str(), nullptr, true);
  if (r == -12)
    fail("Can't open '%s'", path.c_str());
  else if (r != 0)
    fail("'%s' is not a parameter file of logger #%06X (Code %d)", path.c_str(), sno & 0xFFFFFF, r);
  return r;
}

void fail(const char* fmt, ...) {
  std::fputs("qlx_conv: ", stderr);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fputc('\n', stderr);
}

}  // namespace qlx::conv
