#pragma once
// Which loaded firmware files a dongle or a device takes, checked before anything is sent:
// the image loader has already refused what no target could take.
#include <cstdint>
#include <string>

namespace qlx {

struct ImageBuffer;

enum class DeviceImage { Refused, Arm, Firmware, Parameters };

// Where the flash that takes chunks ends, and where a device's firmware and parameter block
// begin.
constexpr uint32_t FLASH_END = 32768;
constexpr uint32_t DONGLE_FIRMWARE_START = 2048;
constexpr uint32_t DEVICE_FIRMWARE_START = 5120;
constexpr uint32_t PARAM_IMAGE_START = 2048;
constexpr int PARAM_IMAGE_LIMIT = 3072;

struct ImageVerdict {
  bool ok = false;
  DeviceImage kind = DeviceImage::Refused;
  std::string error;  // the message for the user when refused
};

// USB dongle firmware: at 2048, first data byte 2, within the dongle's flash.
ImageVerdict dongle_image_check(const ImageBuffer& img);
// A device takes an ARM image, its firmware (5120, first data byte 2) or a parameter image
// (2048, first data byte 0, at most 3072 bytes), each within its flash.
ImageVerdict device_image_check(const ImageBuffer& img);
// A parameter image whose serial field (bytes 1 to 3) is 0xFFFFFF is a template: it gets the
// device's serial number in its first four bytes. true when it was one.
bool param_template_fill(ImageBuffer& img, uint32_t serial);

}  // namespace qlx
