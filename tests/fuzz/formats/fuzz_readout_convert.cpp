// Any bytes as a readout file: both passes, CSV and log, remote sub-files.
#include <cstdint>
#include <cstdio>

#include "common/formats/readout_decoder.h"
#include "tests/fuzz/formats/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qlx;
  static std::string path = fuzz::scratch_dir() + "/123456_fuzz.qlb";
  fuzz::clear_data();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  ParState ps;
  ps.expected_sno = 0x123456;
  if (size > 0) ps.d_node.os.device_typ = data[0] & 1 ? 221 : 200;
  Decoder dec(ps);
  uint32_t flags = size > 1 ? data[size - 1] & 3 : 0;
  long bytes = size > 2 && data[1] == 0x42 ? long(size) + 7 : -1;  // sometimes more than there is
  dec.readout_convert(path.c_str(), flags, bytes);
  dec.conv_close();
  return 0;
}
