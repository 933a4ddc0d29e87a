#pragma once
// The image buffer of the block writers and the loader of image files (firmware and
// parameter images).
#include <cstdint>
#include <string>

namespace qlx {

constexpr int IMAGE_MAX = 256004;
constexpr int IMAGE_RAW_ABOVE = 32768;  // larger files are raw images
constexpr int IMAGE_TYPE_PLAIN = 0;
constexpr int IMAGE_TYPE_PARAMS = 128;
constexpr int IMAGE_TYPE_RAW = 256;

struct ImageBuffer {
  uint8_t data[IMAGE_MAX + 2];
  int length = 0;  // rounded up to even
  int type = 0;
  uint32_t address = 0;
  uint32_t check = 0;  // the check value of a parameter image
};

// The program-wide buffer (filled by image_load or drv_write_coeffs; read by the windows).
ImageBuffer& image_buffer();
void image_clear(ImageBuffer& img);

// Loads an image file into the buffer: the data length (rounded up to even), 0 on failure,
// which is shown as an error message.
int image_load(ImageBuffer& img, const std::string& path);
int image_load(const std::string& path);

}  // namespace qlx
