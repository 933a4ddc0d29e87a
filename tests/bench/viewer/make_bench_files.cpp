// Writes the benchmark's input twice with the same numbers: as the shell's CSV and as a plain
// whitespace-separated table for the comparison program.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fixtures/viewer/shell_csv.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUT.csv OUT.txt [LINES] [COLUMNS]\n", argv[0]);
    return 2;
  }
  qlx::fixtures::ShellCsv f;
  f.lines = argc > 3 ? std::atol(argv[3]) : 1000000;
  f.columns = argc > 4 ? std::atoi(argv[4]) : 8;
  if (!f.write_file(argv[1])) return 1;
  FILE* t = std::fopen(argv[2], "wb");
  if (!t) return 1;
  std::string line;
  char buf[64];
  for (long i = 1; i <= f.lines; ++i) {
    line.clear();
    int n = std::snprintf(buf, sizeof buf, "%ld", i);
    line.append(buf, size_t(n));
    for (int c = 0; c < f.columns; ++c) {
      n = std::snprintf(buf, sizeof buf, " %g", qlx::fixtures::ShellCsv::value(c, i));
      line.append(buf, size_t(n));
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), t);
  }
  return std::fclose(t) == 0 ? 0 : 1;
}
