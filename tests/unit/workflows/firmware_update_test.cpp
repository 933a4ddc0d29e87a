// Firmware updates of dongle and device on a scripted driver: what is refused before anything
// is sent, what is sent, and how the outcome is told.
#include "workflows/firmware_update.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/core/program_side.h"
#include "driver/client/image_buffer.h"
#include "tests/fixtures/firmware_maker.h"
#include "tests/fixtures/scripted_driver.h"
#include "tests/fixtures/scripted_host.h"
#include "workflows/firmware_file.h"

namespace qlx {
namespace {

// Feeds generated firmware files to the dongle and device update workflows and checks the boxes,
// questions, log lines and images that result. sample() builds the list of files once and hands
// out references into it, which stay valid for the whole run; an unknown name throws. In the
// fixture, file() writes such bytes to a folder of the test and hooks() offers the path to the
// workflow in place of a user's choice. The answer to the workflow's question has to be put into
// host_.answers before the call. What was sent is then read from drv_.images and drv_.commands().
const fixture::FirmwareSample& sample(const std::string& name) {
  static const std::vector<fixture::FirmwareSample> all = fixture::firmware_samples();
  for (const auto& s : all)
    if (s.name == name) return s;
  throw std::runtime_error("no sample " + name);
}

class FirmwareUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    // The side that was installed before is kept for TearDown() to put back; side_ ends with the
    // fixture and must not stay installed.
    previous_ = set_program_side(&side_);
    // The test's name is part of the folder name, so different tests running at the same time do
    // not overwrite or remove each other's files.
    dir_ =
        std::filesystem::temp_directory_path() /
        ("qlx_fwu_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir_);
    // The second argument is the number of connected dongles: with 2 there, the dongle workflow
    // reports "Currently connected: 2".
    drv_.set_link(0, 1, 1);
    host_.st.current_serial = 0x00A101;
    host_.st.current_net = 1;
    // Starting at 2 shows whether an update got through: a finished one leaves 0, a cancelled one
    // leaves the 2.
    host_.st.device_state = 2;
  }
  void TearDown() override {
    set_program_side(previous_);
    std::filesystem::remove_all(dir_);
  }
  std::string file(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string p = (dir_ / name).string();
    // EXPECT is used because a fatal ASSERT needs a function that returns void. After a failed
    // write the path is still returned and the test runs on.
    EXPECT_TRUE(fixture::write_bytes(p, bytes));
    return p;
  }
  // The first hook holds its own copy of the path, so a temporary may be passed in. The second
  // counts through the fixture, so the hooks must not be called after the fixture is gone.
  FirmwareHooks hooks(const std::string& path) {
    return {[path] { return path; }, [this] { ++reconnects_; }};
  }
  // Searches both lists, because a message can be shown through the host or through the program
  // side. The whole text has to match, line breaks included.
  bool boxed(const std::string& text) const {
    for (const auto& b : host_.boxes)
      if (b.text == text) return true;
    for (const auto& b : side_.boxes)
      if (b.text == text) return true;
    return false;
  }

  RecordingSide side_;
  ProgramSide* previous_ = nullptr;
  test::ScriptedDriver drv_;
  test::ScriptedHost host_{drv_};
  std::filesystem::path dir_;
  int reconnects_ = 0;
};

TEST_F(FirmwareUpdate, EverySampleIsLoadedAndJudgedAsItsListingSays) {
  for (const auto& s : fixture::firmware_samples()) {
    SCOPED_TRACE(s.name);
    ImageBuffer* img = new ImageBuffer();
    bool loaded = image_load(*img, file(s.name, s.bytes)) > 0;
    // A file the loader refuses counts as not taken, and no check runs on it. The start of the
    // name picks the check: dongle_fw_v33.BIN is judged as dongle firmware, arm_fw_v118.BIN as
    // device firmware.
    bool taken = loaded && (s.name.rfind("dongle", 0) == 0 ? dongle_image_check(*img).ok
                                                           : device_image_check(*img).ok);
    EXPECT_EQ(taken, s.good);
    delete img;
  }
}

TEST_F(FirmwareUpdate, DongleUpdateNeedsExactlyOneDongle) {
  drv_.set_link(0, 2, 1);
  ServiceOutcome o =
      dongle_firmware_workflow(host_, hooks(file("d.BIN", sample("dongle_fw_v33.BIN").bytes)));
  EXPECT_FALSE(o.ran);
  EXPECT_TRUE(
      boxed("Dongle Update only possible\nwith 1 connected Dongle,\n(Currently connected: 2)"));
  // The count of dongles is judged before the user is asked, so no answer is scripted here.
  EXPECT_TRUE(host_.questions.empty());
  EXPECT_TRUE(drv_.images.empty());
  EXPECT_EQ(reconnects_, 0);
}

TEST_F(FirmwareUpdate, DongleRefusesOtherFilesWithoutReconnecting) {
  for (const char* name :
       {"dongle_fw_at_5120.BIN", "no_marker_at_2048.BIN", "logger_fw_v24.BIN", "arm_fw_v118.BIN"}) {
    SCOPED_TRACE(name);
    // Emptied in each round, since the four files give the same text and a box from the round
    // before would satisfy the check.
    host_.boxes.clear();
    host_.answers = {ANSWER_OK};
    ServiceOutcome o = dongle_firmware_workflow(host_, hooks(file(name, sample(name).bytes)));
    EXPECT_FALSE(o.enable_ok);
    EXPECT_TRUE(boxed("Ilegal File, no USB-Dongle Firmware!"));
  }
  EXPECT_TRUE(drv_.images.empty());
  EXPECT_TRUE(drv_.commands().empty());
  EXPECT_EQ(reconnects_, 0);
}

TEST_F(FirmwareUpdate, DongleFirmwareIsSentThenTheInterfaceReconnected) {
  host_.answers = {ANSWER_OK};
  ServiceOutcome o =
      dongle_firmware_workflow(host_, hooks(file("d.BIN", sample("dongle_fw_v33.BIN").bytes)));
  EXPECT_TRUE(o.enable_ok);
  EXPECT_EQ(o.result, 1);
  ASSERT_EQ(host_.questions.size(), 1u);
  EXPECT_EQ(host_.questions[0].caption, "Update Wireless USB-Dongle Firmware!");
  ASSERT_EQ(drv_.images.size(), 1u);
  EXPECT_EQ(drv_.images[0].type, 'D');
  EXPECT_EQ(drv_.images[0].address, 2048u);
  // The last four bytes of the file are not part of the image that is sent.
  EXPECT_EQ(drv_.images[0].bytes,
            std::vector<uint8_t>(sample("dongle_fw_v33.BIN").bytes.begin(),
                                 sample("dongle_fw_v33.BIN").bytes.end() - 4));
  EXPECT_TRUE(host_.has_line("Firmware: Update Wireless Dongle #00F001 (6144 Bytes)"));
  ASSERT_EQ(host_.waits.size(), 1u);
  EXPECT_EQ(host_.waits[0].caption, "Update Wireless Dongle #00F001");
  EXPECT_EQ(host_.st.device_state, 0);
  // One reconnect after a sent image, against none in the tests where the dongle update is
  // refused.
  EXPECT_EQ(reconnects_, 1);
}

TEST_F(FirmwareUpdate, AFileTheLoaderRefusesSendsNothing) {
  for (const char* name : {"broken_kind7.BIN", "broken_range.BIN", "broken_param_addr.BIN",
                           "broken_param_empty.BIN", "broken_tiny.BIN"}) {
    SCOPED_TRACE(name);
    side_.boxes.clear();
    host_.answers = {ANSWER_OK};
    ServiceOutcome o = device_firmware_workflow(host_, hooks(file(name, sample(name).bytes)));
    // A refusal by the loader leaves enable_ok true, unlike the refusals by the workflow's own
    // checks in the next test, which make it false.
    EXPECT_TRUE(o.enable_ok);
    ASSERT_EQ(side_.boxes.size(), 1u);  // the loader's own message, naming the reason
  }
  EXPECT_TRUE(drv_.images.empty());
  EXPECT_TRUE(host_.waits.empty());
}

TEST_F(FirmwareUpdate, DeviceRefusesWhatIsNeitherFirmwareNorParametersOrDoesNotFit) {
  // Each file has to be refused with its own reason. The last one would run from 5120 to 5120 +
  // 28000 = 33120, past the end of the flash.
  struct Case {
    const char* name;
    const char* box;
  } cases[] = {
      {"dongle_fw_v33.BIN", "Ilegal File, no Wireless Device Firmware!"},
      {"no_marker_at_2048.BIN", "Ilegal File, no Wireless Device Firmware!"},
      {"logger_fw_too_big.BIN",
       "Ilegal File: 28000 Bytes from Adr. 5120 do not fit into the Flash!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.boxes.clear();
    host_.answers = {ANSWER_OK};
    ServiceOutcome o = device_firmware_workflow(host_, hooks(file(c.name, sample(c.name).bytes)));
    EXPECT_FALSE(o.enable_ok);
    EXPECT_TRUE(boxed(c.box));
  }
  EXPECT_TRUE(drv_.images.empty());
}

TEST_F(FirmwareUpdate, ParameterTemplateGetsTheCurrentSerialARealOneStays) {
  struct Case {
    const char* name;
    uint32_t serial_field;
  } cases[] = {{"param_template.BIN", 0x00A101},
               {"param_A101.BIN", 0x00A101},
               {"param_template_masked.BIN", 0x00A101}};
  host_.st.current_serial = 0x00A101;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drv_.images.clear();
    host_.answers = {ANSWER_OK};
    ServiceOutcome o = device_firmware_workflow(host_, hooks(file(c.name, sample(c.name).bytes)));
    EXPECT_EQ(o.result, 1);
    ASSERT_EQ(drv_.images.size(), 1u);
    const auto& b = drv_.images[0].bytes;
    EXPECT_EQ(drv_.images[0].type, 'W');
    EXPECT_EQ(drv_.images[0].address, 2048u);
    // The serial number is read big-endian from the first four bytes: 00 00 A1 01 gives
    // 0x0000A101.
    EXPECT_EQ((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3],
              c.serial_field);
  }
  // A real serial of another device is written as it is.
  host_.st.current_serial = 0x00A102;
  drv_.images.clear();
  host_.answers = {ANSWER_OK};
  device_firmware_workflow(host_, hooks(file("own.BIN", sample("param_A101.BIN").bytes)));
  ASSERT_EQ(drv_.images.size(), 1u);
  // Byte 3 is the low byte of the serial number: 01 comes from the file's 00A101, while 02 would
  // mean that the current serial 00A102 had been put in. The loop above cannot show this, because
  // there the file's serial and the current one are the same.
  EXPECT_EQ(drv_.images[0].bytes[3], 0x01);
}

TEST_F(FirmwareUpdate, LoggerFirmwareGoesThroughTheBootLoader) {
  host_.answers = {ANSWER_OK};
  ServiceOutcome o =
      device_firmware_workflow(host_, hooks(file("f.BIN", sample("logger_fw_v24.BIN").bytes)));
  EXPECT_EQ(o.result, 1);
  ASSERT_EQ(host_.questions.size(), 1u);
  EXPECT_EQ(host_.questions[0].caption, "Update Wireless Device Firmware!");
  // Only the start of the question is compared; what follows the blank line is left open.
  EXPECT_EQ(host_.questions[0].text.rfind("Update Firmware to Wireless Device #00A101\n\n", 0), 0u);
  ASSERT_EQ(drv_.images.size(), 1u);
  EXPECT_EQ(drv_.images[0].type, 'W');
  EXPECT_EQ(drv_.images[0].address, 5120u);
  EXPECT_TRUE(host_.has_line("Firmware: Update Wireless Device #00A101 (8192 Bytes)"));
  EXPECT_TRUE(host_.has_line("Firmware Update OK"));
  EXPECT_EQ(host_.waits.at(0).caption, "Update Wireless Device #00A101");
  EXPECT_EQ(host_.beeps.back(), Beep::Info);
  EXPECT_EQ(host_.st.device_state, 0);
  EXPECT_FALSE(host_.st.workflow_busy);
}

TEST_F(FirmwareUpdate, ArmImageThenCz) {
  host_.answers = {ANSWER_OK};
  ServiceOutcome o =
      device_firmware_workflow(host_, hooks(file("a.BIN", sample("arm_fw_v118.BIN").bytes)));
  EXPECT_EQ(o.result, 1);
  ASSERT_EQ(drv_.images.size(), 1u);
  EXPECT_EQ(drv_.images[0].type, 'A');
  EXPECT_EQ(drv_.images[0].bytes.size(), 40000u);
  // The ARM image alone does not end the update: this terminal command has to be the last one the
  // driver gets, and a box announces it to the user.
  EXPECT_EQ(drv_.commands().back(), "a cZ");
  EXPECT_TRUE(host_.has_line("ARM Firmware: Update Wireless Device #00A101 (40000 Bytes)"));
  EXPECT_TRUE(host_.has_line("ARM Firmware OK."));
  EXPECT_TRUE(boxed("ARM Firmware Update OK!\nSending Terminal 'cZ'..."));
  EXPECT_TRUE(boxed("ARM Firmware OK.\nWait 60 sec until LEDs off..."));
}

TEST_F(FirmwareUpdate, NothingSentMeansNoSuccessAndNoWait) {
  struct Case {
    int answer;
    const char* box;
  } cases[] = {{IMAGE_NOT_SENT, "Update Failed (Not Finished)"}, {-1, "Update Failed (Canceled)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    host_.boxes.clear();
    host_.waits.clear();
    // The driver's answer to the image decides the outcome, and each of the two answers has its
    // own reason in the box.
    drv_.image_answer = c.answer;
    drv_.auto_result = 1;  // whatever batch ends next would say success
    host_.answers = {ANSWER_OK};
    ServiceOutcome o =
        device_firmware_workflow(host_, hooks(file("f.BIN", sample("logger_fw_v24.BIN").bytes)));
    EXPECT_NE(o.result, 1);
    EXPECT_TRUE(host_.waits.empty());
    EXPECT_TRUE(boxed(c.box));
    EXPECT_TRUE(host_.has_line("ERROR: Update failed"));
  }
}

TEST_F(FirmwareUpdate, CancelLeavesEverythingAsItWas) {
  host_.answers = {ANSWER_CANCEL};
  EXPECT_FALSE(device_firmware_workflow(host_, hooks("unused")).ran);
  host_.answers = {ANSWER_OK};
  EXPECT_FALSE(device_firmware_workflow(host_, hooks("")).ran);  // no file chosen
  // Looked at once after both runs, so neither the cancelled question nor the empty path may have
  // reached the driver.
  EXPECT_TRUE(drv_.calls().empty());
  EXPECT_EQ(host_.st.device_state, 2);
}

}  // namespace
}  // namespace qlx
