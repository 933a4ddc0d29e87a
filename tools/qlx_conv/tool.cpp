/*
 * Prepares the program for a subcommand and gets its input into a form the format code can read. A
 * subcommand calls tool_init first; one that accepts "-" then makes an InputFile, tests ok() and
 * goes on with path(). load_par_file leaves its result in the program-wide ParState, where the
 * caller reads it after a return of 0.
 */
#include "tools/qlx_conv/tool.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/core/binfield.h"
#include "common/core/log.h"
#include "common/formats/par_file.h"
#include "tools/common/tool_start.h"

namespace qlx::conv {

void tool_init(Tool& tool) {
  // Standard output is for results (export -o -, par2txt -o -): the log's echo is a message.
  log_set_console(stderr);
  tools::tool_start(tool.home);
}

int load_par_file(const std::string& path) {
  ParState& ps = par_state();
  uint32_t sno = 0;
  if (!serial_from_file_name(path, &sno)) {
    uint8_t head[4] = {};
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      // Without a serial in the name, the first four bytes give it, high byte first: 00 01 A2 B3
      // is 01A2B3. A file too short for that gets 0xFF as its top byte instead of passing as
      // serial 0.
      if (std::fread(head, 1, 4, f) != 4) head[0] = 0xFF;
      std::fclose(f);
    }
    sno = get_u32_be(head);
  }
  ps.expected_sno = sno;
  std::string why = open_problem(path);
  if (!why.empty()) {
    fail("Can't open '%s': %s", path.c_str(), why.c_str());
    return -12;
  }
  int r = par_file_load(ps, path.c_str(), nullptr, true);
  if (r == -12)
    fail("Can't open '%s'", path.c_str());
  else if (r != 0)
    fail("'%s' is not a parameter file of logger #%06X (Code %d)", path.c_str(), sno & 0xFFFFFF, r);
  return r;
}

std::string open_problem(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::strerror(errno);
  std::fclose(f);
  std::error_code ec;
  // On Linux fopen opens a folder for reading without complaint, so folders need a test of their
  // own.
  if (std::filesystem::is_directory(path, ec)) return std::strerror(EISDIR);
  return {};
}

InputFile::InputFile(const std::string& arg, const char* ext) : path_(arg) {
  if (arg != "-") return;
  std::string base = std::filesystem::temp_directory_path().string() + "/qlx_conv.XXXXXX";
  std::vector<char> tmpl(base.begin(), base.end());
  // mkdtemp writes the folder's name over the X characters, so it needs a writable buffer that
  // ends in zero.
  tmpl.push_back(0);
  if (!::mkdtemp(tmpl.data())) {
    fail("Can't create a temporary folder for standard input: %s", std::strerror(errno));
    ok_ = false;
    return;
  }
  // Set before the file is created, so the destructor removes the folder even when a later step
  // fails.
  dir_ = tmpl.data();
  path_ = dir_ + "/stdin" + ext;
  FILE* out = std::fopen(path_.c_str(), "wb");
  if (!out) {
    fail("Can't write '%s': %s", path_.c_str(), std::strerror(errno));
    ok_ = false;
    return;
  }
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0)
    if (std::fwrite(buf, 1, n, out) != n) ok_ = false;
  if (std::ferror(stdin)) ok_ = false;
  if (std::fclose(out) != 0) ok_ = false;
  if (!ok_) fail("Can't read standard input into '%s'", path_.c_str());
}

InputFile::~InputFile() {
  // An empty dir_ means the user's own file was named, and that must stay.
  if (dir_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

}  // namespace qlx::conv
