/*
 * Decides from start address, first data byte and length whether a loaded image suits a dongle or
 * a device, and as what kind. The two checks only read the buffer and answer with a verdict that
 * carries the message for the user; param_template_fill is the one step that changes the image.
 */
#include "workflows/firmware_file.h"

#include <cstdio>

#include "common/core/binfield.h"
#include "driver/client/image_buffer.h"

namespace qlx {
namespace {

constexpr uint8_t FIRMWARE_MARK = 2;
constexpr uint8_t PARAM_MARK = 0;

// A chunk past the end of the flash is refused by the driver after the chunks before it
// were written: the target would be left half-flashed. Such a file is refused whole.
bool fits_flash(const ImageBuffer& img) {
  return img.address + uint32_t(img.length) <= FLASH_END;
}

std::string too_big(const ImageBuffer& img) {
  char t[128];
  std::snprintf(t, sizeof t, "Ilegal File: %d Bytes from Adr. %u do not fit into the Flash!",
                img.length, unsigned(img.address));
  return t;
}

ImageVerdict refuse(std::string why) {
  return {false, DeviceImage::Refused, std::move(why)};
}

}  // namespace

ImageVerdict dongle_image_check(const ImageBuffer& img) {
  // The length test comes before data[0] is read, so an empty image is refused without looking at
  // its bytes.
  if (img.type == IMAGE_TYPE_RAW || img.length < 1 || img.address != DONGLE_FIRMWARE_START ||
      img.data[0] != FIRMWARE_MARK)
    return refuse("Ilegal File, no USB-Dongle Firmware!");
  if (!fits_flash(img)) return refuse(too_big(img));
  return {true, DeviceImage::Firmware, {}};
}

ImageVerdict device_image_check(const ImageBuffer& img) {
  if (img.length < 1) return refuse("Ilegal File, no Wireless Device Firmware!");
  if (img.type == IMAGE_TYPE_RAW) return {true, DeviceImage::Arm, {}};
  DeviceImage kind = DeviceImage::Refused;
  if (img.address == DEVICE_FIRMWARE_START && img.data[0] == FIRMWARE_MARK)
    kind = DeviceImage::Firmware;
  else if (img.address == PARAM_IMAGE_START && img.data[0] == PARAM_MARK &&
           img.length <= PARAM_IMAGE_LIMIT)
    kind = DeviceImage::Parameters;
  if (kind == DeviceImage::Refused) return refuse("Ilegal File, no Wireless Device Firmware!");
  if (!fits_flash(img)) return refuse(too_big(img));
  return {true, kind, {}};
}

bool param_template_fill(ImageBuffer& img, uint32_t serial) {
  if (img.length < 4 || img.data[1] != 0xFF || img.data[2] != 0xFF || img.data[3] != 0xFF)
    return false;
  // The mask keeps the first byte 0, which is also PARAM_MARK: serial 0x123456 is stored as 00 12
  // 34 56.
  put_u32_be(img.data, serial & 0xFFFFFF);
  return true;
}

}  // namespace qlx
