#pragma once
// A workflow run on the scripted driver and host in a fresh home: the current device, its
// parameter set and the replies a test gives the driver.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "common/core/config.h"
#include "common/formats/d_node.h"
#include "common/formats/readout_decoder.h"
#include "common/formats/vp_help.h"
#include "sim/stream/recording_writer.h"
#include "tests/fixtures/scripted_driver.h"
#include "tests/fixtures/scripted_host.h"
#include "tests/unit/formats/formats_harness.h"

namespace qlx::test {

constexpr uint32_t SERIAL = 0x00A101;

// An identify or measurement reply: 32-bit values by slot, then 16-bit ones.
inline std::vector<uint8_t> reply_of(std::vector<std::pair<int, uint32_t>> i32,
                                     std::vector<std::pair<int, int32_t>> i16 = {}) {
  std::vector<uint8_t> f;
  for (auto [s, v] : i32) sim::RecordingWriter::frame_i32(f, s, v);
  for (auto [s, v] : i16) sim::RecordingWriter::frame_i16(f, s, v);
  return f;
}

class WorkflowTest : public ::testing::Test {
 protected:
  TempHome home;
  ScriptedDriver drv;
  ScriptedHost host{drv};

  void SetUp() override {
    config().exe_dir = config().files_dir = home.dir;
    config().conv_bits = CONV_SHOW_TEXT;
    par_state() = ParState();
    identify_values() = IdentifyValues();
    drv.set_link(0, 2, 1);
    host.st.current_serial = SERIAL;
    host.st.current_net = 1;
    host.st.device_state = 2;
  }
  // The device's parameter set as an identify leaves it.
  DNode& use_set(const DNode& node) {
    ParState& ps = par_state();
    ps.d_node = node;
    std::vector<uint8_t> image = par_image_make(node);
    std::copy(image.begin(), image.end(), ps.device_image);
    ps.image_len = int(image.size());
    decoder().units_refresh();
    return ps.d_node;
  }
  // Memory figures of the last identify; R < 0: not reported.
  void memory(int64_t T, int64_t U, int64_t R) {
    IdentifyValues& iv = identify_values();
    iv.max_mem = {true, T};
    iv.sapos_mem = {true, U};
    iv.read_mem = {R >= 0, R < 0 ? 0 : R};
  }
};

}  // namespace qlx::test
