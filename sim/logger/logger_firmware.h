#pragma once
// The firmware a simulated logger runs and the images it is given: the CPU firmware lives in
// flash from 5120 (above the parameter block) and reports its version at identify; an ARM
// image arrives chunk by chunk and is started by the text command "cZ".
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qlx::sim {

// Writes a small firmware of `version` into the flash, as a factory-programmed logger has.
void firmware_install(std::vector<uint8_t>& flash, int version, int device_type);
// The version of the firmware in the flash; `fallback` when none is recognised there.
int firmware_version(const std::vector<uint8_t>& flash, int fallback);

// The ARM image being loaded: chunks in the order they came (they carry no address).
class ArmLoader {
 public:
  void chunk(const std::vector<uint8_t>& data);
  // "cZ": the ARM processor takes the image. false (nothing changes) when no complete image
  // is there; else its version and the loader is empty again.
  bool start(uint32_t& version);
  size_t size() const { return image_.size(); }

 private:
  std::vector<uint8_t> image_;
};

}  // namespace qlx::sim
