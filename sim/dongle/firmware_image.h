#pragma once
// How the simulated firmware recognises an image it was given: the first data byte marks
// CPU firmware (dongle or logger), the next one is its version; an ARM image carries its
// version in a reserved word of its vector table. The fixture maker writes the same layout.
#include <cstddef>
#include <cstdint>

namespace qlx::sim {

constexpr uint8_t FIRMWARE_MARK = 2;
constexpr size_t FIRMWARE_VERSION_AT = 1;
constexpr size_t FIRMWARE_TYPE_AT = 2;
constexpr uint32_t DONGLE_FIRMWARE_ADDR = 2048;
constexpr uint32_t LOGGER_FIRMWARE_ADDR = 5120;
constexpr size_t ARM_VERSION_AT = 0x1C;

}  // namespace qlx::sim
