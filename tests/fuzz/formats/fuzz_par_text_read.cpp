// Any bytes as a parameter text: read into a set, then build its image.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/formats/par_text.h"
#include "common/formats/readout_decoder.h"
#include "tests/fuzz/formats/fuzz_common.h"

// Reads the input from a scratch file into a set with a preset device node and, if the result is
// positive, builds the image and writes the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qlx;
  static std::string path = fuzz::scratch_dir() + "/input.txt";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  ParState ps;
  Decoder dec(ps);
  ps.d_node = dnode_make(0x123456, 200, 8);
  ps.d_node.x_count = 16;
  if (par_text_read(ps, path.c_str(), (size & 1) != 0, &dec) > 0) {
    // Bounds the size whatever count the text gave: 48 gives 2304, 49 wraps round to 768.
    ps.d_node.os.parsize = 768 + 32 * (ps.d_node.os.anz_lkan % 49);
    par_image_build(ps, false, 0);
    if (FILE* out = std::fopen("/dev/null", "w")) {
      par_text_write(ps, out);
      std::fclose(out);
    }
  }
  return 0;
}
