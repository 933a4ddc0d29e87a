// Firmware files as the simulated devices take them through the real driver: logger firmware
// and parameter templates through the boot loader, ARM images started by "cZ", dongle
// firmware running after the restart, and radios off and woken by a call to all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "common/core/binfield.h"
#include "common/core/clock.h"
#include "common/core/program_side.h"
#include "driver/client/block_writers.h"
#include "driver/client/image_buffer.h"
#include "driver/link/local_driver.h"
#include "tests/fixtures/firmware_maker.h"
#include "tests/integration/radio/radio_rig.h"

namespace qlx::test {
namespace {

constexpr uint32_t SN = 0x0A0001;

struct Files {
  std::filesystem::path dir;
  Files() {
    dir = std::filesystem::temp_directory_path() /
          ("qlx_fw_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  ~Files() { std::filesystem::remove_all(dir); }
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::string p = (dir / name).string();
    EXPECT_TRUE(fixture::write_bytes(p, bytes));
    return p;
  }
};

// The lines of the image batches of the block writers, for the rig.
std::vector<std::string> chunk_lines(const ImageBuffer& img, char type) {
  std::vector<std::string> lines;
  for (int sent = 0; sent < img.length; sent += 128) {
    int n = std::min(128, img.length - sent);
    uint8_t f[7 + 128];
    int len = command_frame(f, type, img.address + uint32_t(sent), img.data + sent, n);
    lines.emplace_back(reinterpret_cast<const char*>(f), size_t(len));
  }
  return lines;
}

std::vector<std::string> device_batch(const ImageBuffer& img) {
  std::vector<std::string> lines = {"r1"};
  for (auto& l : chunk_lines(img, 'W')) lines.push_back(l);
  lines.push_back("r");
  return lines;
}

int identify_version(RadioRig& rig) {
  EXPECT_EQ(rig.select(SN, 1).result, 1);
  Batch id = rig.run({"i"});
  EXPECT_EQ(id.result, 1);
  std::vector<uint8_t> rec = id.data('I');
  // The record starts with device type and firmware version: a tag, then the 16-bit value
  // (offset by 0x8000), whose low byte is the version.
  return rec.size() >= 3 ? rec[2] : -1;
}

class FirmwareSim : public ::testing::Test {
 protected:
  void SetUp() override { set_program_side(&side_); }
  void TearDown() override { set_program_side(nullptr); }
  RecordingSide side_;
  Files files_;
  ImageBuffer img_;
};

TEST_F(FirmwareSim, LoggerFirmwareReportsItsVersionAndKeepsMemoryAndParameters) {
  RadioRig rig(world_json({logger_json(SN, {{"fw_version", "0x23"}})}));
  ASSERT_EQ(identify_version(rig), 0x23);
  std::vector<uint8_t> image_before, memory_before;
  uint32_t fill_before = 0;
  rig.with_logger(SN, [&](sim::SimLogger& l) {
    image_before = l.image();
    fill_before = l.memory().fill();
    memory_before = l.memory().read(0, fill_before);
  });

  ASSERT_GT(image_load(img_, files_.write("fw.BIN", fixture::logger_firmware(0x24))), 0);
  ASSERT_EQ(rig.select(SN, 1).result, 1);
  Batch update = rig.run(device_batch(img_));
  ASSERT_EQ(update.result, 1);
  EXPECT_TRUE(update.has("$I Reset Device (USER) #01:0A0001 OK"));

  EXPECT_EQ(identify_version(rig), 0x24);
  rig.with_logger(SN, [&](sim::SimLogger& l) {
    EXPECT_EQ(l.image(), image_before);
    ASSERT_GE(l.memory().fill(), fill_before);
    EXPECT_EQ(l.memory().read(0, fill_before), memory_before);
    EXPECT_FALSE(l.boot_mode());
  });
}

TEST_F(FirmwareSim, ParameterTemplateBecomesTheParameterSetUnderTheDevicesOwnSerial) {
  RadioRig rig(world_json({logger_json(SN)}));
  std::vector<uint8_t> tpl;
  for (const auto& s : fixture::firmware_samples())
    if (s.name == "param_template.BIN") tpl = s.bytes;
  ASSERT_GT(image_load(img_, files_.write("tpl.BIN", tpl)), 0);
  ASSERT_EQ(img_.data[1], 0xFF);
  ASSERT_EQ(rig.select(SN, 1).result, 1);
  Batch update = rig.run(device_batch(img_));
  ASSERT_EQ(update.result, 1);
  rig.with_logger(SN, [&](sim::SimLogger& l) {
    EXPECT_EQ(l.serial(), SN);
    std::vector<uint8_t> im = l.image();
    EXPECT_EQ(get_u32_be(im.data()) & 0xFFFFFF, SN);
    // The template's name (loggername at 152) is now the device's.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(im.data() + 152), 13), "From Template");
  });
  EXPECT_EQ(rig.select(SN, 1).result, 1);
  EXPECT_EQ(rig.run({"i"}).result, 1);
}

TEST_F(FirmwareSim, ArmImageRunsOnlyAfterCz) {
  RadioRig rig(world_json({logger_json(SN, {{"arm_version", 117}})}));
  ASSERT_GT(image_load(img_, files_.write("arm.BIN", fixture::arm_image(118))), 0);
  ASSERT_EQ(img_.type, IMAGE_TYPE_RAW);
  ASSERT_EQ(rig.select(SN, 1).result, 1);
  Batch update = rig.run(chunk_lines(img_, 'A'));
  ASSERT_EQ(update.result, 1);
  uint32_t arm = 0, chunks = 0;
  rig.with_logger(SN, [&](sim::SimLogger& l) {
    arm = l.spec().arm_version;
    chunks = l.counters().arm_chunks;
  });
  EXPECT_EQ(arm, 117u);
  EXPECT_EQ(chunks, uint32_t((img_.length + 127) / 128));
  ASSERT_EQ(rig.select(SN, 1).result, 1);
  ASSERT_EQ(rig.run({"a cZ"}).result, 1);
  rig.with_logger(SN, [&](sim::SimLogger& l) { arm = l.spec().arm_version; });
  EXPECT_EQ(arm, 118u);
}

TEST_F(FirmwareSim, RadioOffUntilACallToAllNetsWakesIt) {
  RadioRig rig(world_json({logger_json(SN), logger_json(0x0A0002, {{"net", 2}})}));
  for (auto [serial, net] : {std::pair{SN, 1}, std::pair{0x0A0002u, 2}}) {
    ASSERT_EQ(rig.select(serial, net).result, 1);
    ASSERT_EQ(rig.run({"o1"}).result, 1);
  }
  bool off1 = false, off2 = false;
  rig.with_logger(SN, [&](sim::SimLogger& l) { off1 = l.radio_off(); });
  rig.with_logger(0x0A0002, [&](sim::SimLogger& l) { off2 = l.radio_off(); });
  ASSERT_TRUE(off1 && off2);

  // One net: only its loggers wake.
  ASSERT_EQ(rig.run({"s1 $2 0", "o"}).result, 1);
  rig.with_logger(SN, [&](sim::SimLogger& l) { off1 = l.radio_off(); });
  rig.with_logger(0x0A0002, [&](sim::SimLogger& l) { off2 = l.radio_off(); });
  EXPECT_TRUE(off1);
  EXPECT_FALSE(off2);
  ASSERT_EQ(rig.run({"s3 0 0", "o"}).result, 1);
  rig.with_logger(SN, [&](sim::SimLogger& l) { off1 = l.radio_off(); });
  EXPECT_FALSE(off1);
}

// A cancel ends a running command's batch with two prompts, the cancel's and the command's
// own, as remote drivers do too; the client takes the stray one. The driver itself must still
// run the next batch to its own end.
TEST_F(FirmwareSim, ACanceledCommandEndsItsBatchWithTwoPrompts) {
  RadioRig rig(world_json({logger_json(SN)}));
  std::thread canceler([] {
    sleep_ms(300);
    command_cancel();
  });
  Batch scans = rig.run({"x0", "n1000"});
  canceler.join();
  EXPECT_EQ(scans.result, -10);
  std::vector<std::string> after = rig.idle(500);
  EXPECT_EQ(std::count(after.begin(), after.end(), "$>"), 1);
  EXPECT_EQ(rig.run({"x0"}).result, 1);
}

TEST_F(FirmwareSim, DongleFirmwareRunsAfterTheRestart) {
  nlohmann::json world = world_json({logger_json(SN)});
  world["dongles"].erase(1);
  RadioRig rig(world);
  ASSERT_GT(image_load(img_, files_.write("dongle.BIN", fixture::dongle_firmware(0x33))), 0);
  std::vector<std::string> lines = {"R-2"};
  for (auto& l : chunk_lines(img_, 'D')) lines.push_back(l);
  lines.push_back("R1");
  Batch update = rig.run(lines);
  ASSERT_EQ(update.result, 1);
  Batch list = rig.run({"I"});
  bool found = false;
  for (const std::string& l : list.lines) found |= l.find("V:$33") != std::string::npos;
  EXPECT_TRUE(found);
  // The logger is still reached through the new firmware.
  EXPECT_EQ(identify_version(rig), 0x23);
}

}  // namespace
}  // namespace qlx::test
