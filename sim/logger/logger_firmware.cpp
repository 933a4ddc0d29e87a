/*
 * Writes and recognises the firmware area in a logger's flash, and collects ARM image chunks until
 * start reads the version out of them. The mark byte ties install and version together: without it
 * the fallback is reported.
 */
#include "sim/logger/logger_firmware.h"

#include "common/core/binfield.h"
#include "sim/dongle/firmware_image.h"

namespace qlx::sim {
namespace {
// What the ARM processor needs at least: its vector table up to the version word.
constexpr size_t ARM_MIN = ARM_VERSION_AT + 4;
constexpr size_t FIRMWARE_SIZE = 256;
}  // namespace

void firmware_install(std::vector<uint8_t>& flash, int version, int device_type) {
  // A flash too small for the whole area stays untouched.
  if (flash.size() < LOGGER_FIRMWARE_ADDR + FIRMWARE_SIZE) return;
  uint8_t* fw = flash.data() + LOGGER_FIRMWARE_ADDR;
  fw[0] = FIRMWARE_MARK;
  fw[FIRMWARE_VERSION_AT] = uint8_t(version);
  fw[FIRMWARE_TYPE_AT] = uint8_t(device_type);
  for (size_t i = 3; i < FIRMWARE_SIZE; ++i) fw[i] = uint8_t((i * 53 + 7) & 0xFF);
}

int firmware_version(const std::vector<uint8_t>& flash, int fallback) {
  if (flash.size() <= LOGGER_FIRMWARE_ADDR + FIRMWARE_VERSION_AT) return fallback;
  const uint8_t* fw = flash.data() + LOGGER_FIRMWARE_ADDR;
  return fw[0] == FIRMWARE_MARK ? fw[FIRMWARE_VERSION_AT] : fallback;
}

void ArmLoader::chunk(const std::vector<uint8_t>& data) {
  image_.insert(image_.end(), data.begin(), data.end());
}

bool ArmLoader::start(uint32_t& version) {
  // Only the length is checked; a short image is kept, so further chunks can complete it.
  if (image_.size() < ARM_MIN) return false;
  version = get_u32_be(image_.data() + ARM_VERSION_AT);
  image_.clear();
  return true;
}

}  // namespace qlx::sim
