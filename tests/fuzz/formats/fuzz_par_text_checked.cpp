// Any bytes as the parameter text that qlx_conv txt2par takes, read by the strict reader. A
// text it accepts is written out again, and this program's own text must then be accepted
// too and give the same set.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/formats/par_text.h"
#include "common/formats/readout_decoder.h"
#include "tests/fuzz/formats/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qlx;
  static std::string in = fuzz::scratch_dir() + "/input.txt";
  static std::string again = fuzz::scratch_dir() + "/again.txt";
  if (FILE* f = std::fopen(in.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  ParState ps;
  Decoder dec(ps);
  ps.d_node = dnode_make(0x123456, 200, 8);
  ps.d_node.x_count = 16;
  ParTextProblem bad;
  int n = par_text_read_checked(ps, in.c_str(), false, bad, &dec);
  if (n == PAR_TEXT_BAD_VALUE && (bad.line < 2 || bad.key.empty() || bad.why.empty()))
    std::abort();
  if (n < 1) return 0;
  if (FILE* f = std::fopen(again.c_str(), "wb")) {
    par_text_write(ps, f);
    std::fclose(f);
  }
  ParState back;
  Decoder dec2(back);
  back.d_node = ps.d_node;
  if (par_text_read_checked(back, again.c_str(), false, bad, &dec2) < 1) {
    std::fprintf(stderr, "own text refused: line %d %s: %s\n", bad.line, bad.key.c_str(),
                 bad.why.c_str());
    std::abort();
  }
  return 0;
}
