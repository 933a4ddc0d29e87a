/*
 * Reads an image file into a buffer in one pass and then judges it by size. Larger files are taken
 * whole as raw data; smaller ones end in a four-byte trailer that gives type and address. A
 * refused file leaves the buffer cleared, so no part of it stays behind.
 */
#include <cstdio>
#include <cstring>

#include "common/core/binfield.h"
#include "common/core/log.h"
#include "driver/client/image_buffer.h"

namespace qlx {

// Allocated on first use and never deleted, so the reference stays valid even while static objects
// are destroyed at exit.
ImageBuffer& image_buffer() {
  static ImageBuffer* img = new ImageBuffer();
  return *img;
}

void image_clear(ImageBuffer& img) {
  // Erased flash reads 0xFF, so the padding byte of an odd length writes nothing.
  std::memset(img.data, 0xFF, sizeof img.data);
  img.length = 0;
  img.type = 0;
  img.address = 0;
  img.check = 0;
}

int image_load(ImageBuffer& img, const std::string& path) {
  image_clear(img);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    message_box(3, "Can't open File '%s'", path.c_str());
    return 0;
  }
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  std::rewind(f);
  // Five bytes is the trailer plus one data byte; a failed seek leaves -1 and ends here too.
  if (size < 5 || size > IMAGE_MAX) {
    std::fclose(f);
    message_box(3, "Illegal File size: %d Bytes", int(size));
    return 0;
  }
  size_t got = std::fread(img.data, 1, size_t(size), f);
  std::fclose(f);
  if (got != size_t(size)) {
    image_clear(img);
    message_box(3, "Read Error File '%s'", path.c_str());
    return 0;
  }
  if (size > IMAGE_RAW_ABOVE) {
    img.length = int(size);
    img.type = IMAGE_TYPE_RAW;
    img.address = 0;
    return img.length;
  }

  int len = int(size) - 4;
  const uint8_t* trailer = img.data + len;
  int type = trailer[0];
  uint32_t address = (uint32_t(trailer[1]) << 16) | (uint32_t(trailer[2]) << 8) | trailer[3];
  uint32_t check = 0;
  const char* why = nullptr;
  if (type != IMAGE_TYPE_PLAIN && type != IMAGE_TYPE_PARAMS) {
    why = "unknown image type";
  } else if (type == IMAGE_TYPE_PARAMS) {
    // In a parameter image the check value sits just before the trailer, so a 108-byte file holds
    // 100 data bytes.
    len -= 4;
    if (len < 1 || len > 3072 || address != 2048)
      why = "parameter image of wrong length or address";
    else
      check = get_u32_be(img.data + len);
  }
  // The address has 24 bits and len is below 32768, so this sum cannot wrap.
  if (!why && address + uint32_t(len) > 256000) why = "address out of range";
  if (why) {
    image_clear(img);
    message_box(3, "Illegal Image File '%s' (%s)", path.c_str(), why);
    return 0;
  }
  // The trailer (and check value) are not part of the image.
  std::memset(img.data + len, 0xFF, size_t(size) - size_t(len));
  img.length = (len + 1) & ~1;
  img.type = type;
  img.address = address;
  img.check = check;
  return img.length;
}

int image_load(const std::string& path) {
  return image_load(image_buffer(), path);
}

}  // namespace qlx
