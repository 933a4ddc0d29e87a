// Any bytes as a firmware or parameter image file: what the loader accepts must fit the
// flash it is meant for.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "driver/client/image_buffer.h"
#include "tests/fuzz/driver/fuzz_driver_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qlx;
  static const std::string path = [] {
    fuzz::quiet_program();
    return fuzz::scratch_dir() + "/image.bin";
  }();
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  static ImageBuffer* img = new ImageBuffer();
  int n = image_load(*img, path);
  if (n < 0 || n > IMAGE_MAX + 1 || n != img->length || (n & 1)) std::abort();
  if (n > 0 && img->type != IMAGE_TYPE_RAW && img->address + uint32_t(n) > 256000 + 1) std::abort();
  if (n == 0 && img->length != 0) std::abort();
  return 0;
}
