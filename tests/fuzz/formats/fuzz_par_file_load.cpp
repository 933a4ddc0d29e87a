// Any bytes as a parameter file: load, parse, rebuild and write as text.
#include <cstdint>
#include <cstdio>

#include "common/core/binfield.h"
#include "common/formats/par_file.h"
#include "common/formats/par_text.h"
#include "common/formats/readout_decoder.h"

// Loads the input through an in-memory stream and, when the load returns 0, builds the image in
// both forms and writes the text to /dev/null.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qlx;
  ParState ps;
  Decoder dec(ps);
  dec.quiet = true;
  ps.expected_sno = size >= 4 ? get_u32_be(data) : 0;
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size ? size : 1, "rb");
  if (!f) return 0;
  // An empty input is opened with length one; using up that byte leaves the loader at end of file.
  if (size == 0) std::fgetc(f);
  int r = par_file_load(ps, nullptr, f, true, &dec);
  std::fclose(f);
  if (r == 0) {
    par_image_build(ps, false, 0);
    par_image_build(ps, true, 12345);
    if (FILE* out = std::fopen("/dev/null", "w")) {
      par_text_write(ps, out);
      std::fclose(out);
    }
    (void)par_file_bytes(ps);
  }
  return 0;
}
