#pragma once
// A temporary home with a data directory, and conversions of byte streams in it.
#include <cstdint>
#include <string>
#include <vector>

#include "common/formats/d_node.h"

namespace qlx::test {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  std::string dir;   // the home
  std::string data;  // dir + "/data", also config().data_dir
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const;
};

std::vector<std::string> read_lines(const std::string& path);
std::string read_text(const std::string& path);
std::vector<uint8_t> read_bytes(const std::string& path);
bool file_exists(const std::string& path);

struct ConvRun {
  int result = 0;
  std::vector<std::string> csv, log;
  // The CSV without its four header lines.
  std::vector<std::string> body() const;
  // Only the data lines (beginning with a digit).
  std::vector<std::string> data() const;
};

// Converts `bytes` as the readout file `name` of the logger `sno`, with a fresh decoder on `ps`.
ConvRun convert_bytes(const TempHome& home, const std::vector<uint8_t>& bytes, uint32_t flags = 0,
                      ParState* ps = nullptr, const std::string& name = "123456_20240101.qlb",
                      uint32_t sno = 0x123456);

// Writes the parameter file of `image` as data/SNO/par/SNO_<cookie>.qlp (and currentpar when
// asked); returns its path.
std::string install_par_file(const TempHome& home, const std::vector<uint8_t>& image,
                             bool as_current = false);

}  // namespace qlx::test
