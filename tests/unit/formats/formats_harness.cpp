/*
 * Gives the format tests a throwaway home folder, file readers and a one-call conversion. TempHome
 * points the global config() at its data folder, so it must exist before code that looks there
 * runs. A test may first install a parameter file, then pass bytes to convert_bytes(), which
 * writes them to a file, runs the Decoder and returns its result with the lines of the CSV and the
 * log.
 */
#include "tests/unit/formats/formats_harness.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/core/config.h"
#include "common/core/time98.h"
#include "common/formats/readout_decoder.h"
#include "tests/fixtures/par_image_maker.h"

namespace qlx::test {

// config() is shared by the whole process: of two homes alive at once, the one made later sets the
// folder in use.
TempHome::TempHome() {
  char tmpl[] = "/tmp/qlx_formats_XXXXXX";
  dir = ::mkdtemp(tmpl);
  data = dir + "/data";
  std::filesystem::create_directories(data);
  config().data_dir = data;
  config().title = "QLX-SHELL V3.99";
}

TempHome::~TempHome() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// Files go beside the data folder, not into it.
std::string TempHome::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::string p = dir + "/" + name;
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return p;
}

// Splits at newlines only, so a carriage return stays in its line. A file that cannot be opened
// gives no lines.
std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream f(path, std::ios::binary);
  std::string line;
  while (std::getline(f, line)) out.push_back(line);
  return out;
}

// A missing file and an empty one both give an empty string; file_exists() tells them apart.
std::string read_text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::string t = read_text(path);
  return std::vector<uint8_t>(t.begin(), t.end());
}

bool file_exists(const std::string& path) {
  return std::filesystem::exists(path);
}

// Leaves out the first four lines; with four or fewer, nothing remains.
std::vector<std::string> ConvRun::body() const {
  return csv.size() > 4 ? std::vector<std::string>(csv.begin() + 4, csv.end())
                        : std::vector<std::string>();
}

std::vector<std::string> ConvRun::data() const {
  std::vector<std::string> d;
  for (const std::string& l : csv)
    if (!l.empty() && l[0] >= '0' && l[0] <= '9') d.push_back(l);
  return d;
}

ConvRun convert_bytes(const TempHome& home, const std::vector<uint8_t>& bytes, uint32_t flags,
                      ParState* ps, const std::string& name, uint32_t sno) {
  ParState local;
  // Without a ParState from the caller each run starts with a new one; passing one in carries its
  // state from run to run, except expected_sno, which is set here.
  ParState& p = ps ? *ps : local;
  p.expected_sno = sno;
  std::string path = home.write(name, bytes);
  Decoder dec(p);
  ConvRun run;
  run.result = dec.readout_convert(path.c_str(), flags, -1);
  std::string csv = dec.csv_path(), log = dec.log_path();
  // The files are read only after conv_close(), so that anything it still writes is included.
  dec.conv_close();
  run.csv = read_lines(csv);
  run.log = read_lines(log);
  return run;
}

std::string install_par_file(const TempHome& home, const std::vector<uint8_t>& image,
                             bool as_current) {
  // Serial number and cookie are stored high byte first at 0 and 128, so the image needs at least
  // 132 bytes. Serial number 0xA101 gives /00A101/par/00A101_currentpar.qlp, or the formatted
  // cookie in place of "currentpar".
  uint32_t sno = (uint32_t(image[0]) << 24) | (uint32_t(image[1]) << 16) |
                 (uint32_t(image[2]) << 8) | image[3];
  uint32_t cookie = (uint32_t(image[128]) << 24) | (uint32_t(image[129]) << 16) |
                    (uint32_t(image[130]) << 8) | image[131];
  char dir[64], stamp[24];
  std::snprintf(dir, sizeof dir, "/%06X/par/", sno);
  std::filesystem::create_directories(home.data + dir);
  time98_format(cookie, stamp, 3);
  char name[64];
  std::snprintf(name, sizeof name, "%06X_%s.qlp", sno, as_current ? "currentpar" : stamp);
  std::string path = home.data + dir + name;
  std::vector<uint8_t> file = fixture::make_par_file(image, 0);
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  return path;
}

}  // namespace qlx::test
