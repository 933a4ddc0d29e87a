// "Coefficients...": the write of the changed set and the serial number that follows it, on a
// scripted driver and host.
#include "workflows/coefficients.h"

#include <filesystem>

#include "common/core/binfield.h"
#include "tests/unit/workflows/workflow_fixture.h"

namespace qlx::test {
namespace {

namespace fs = std::filesystem;

// Runs coefficients_write() against a scripted driver and host, then checks what was sent, what
// the user was told and which files are left. A test first calls identified(), which prepares the
// logger's folders and puts a set in use, and then edits that set through the returned reference,
// so that the write finds a difference. writes() picks the coefficient transfers out of the
// driver's command log.
class Coefficients : public WorkflowTest {
 protected:
  DNode& identified() {
    logger_dirs(SERIAL);
    return use_set(dnode_make(SERIAL, 110, 2));
  }
  std::vector<std::string> writes() {
    std::vector<std::string> out;
    for (const std::string& c : drv.commands())
      if (c.rfind("coeffs:", 0) == 0) out.push_back(c);
    return out;
  }
};

TEST_F(Coefficients, NothingChangedSendsNothing) {
  identified();
  EXPECT_EQ(coefficients_write(host, SERIAL), 0);
  EXPECT_EQ(host.history, std::vector<std::string>{"Parameter Device #00A101: No Changes"});
  EXPECT_TRUE(writes().empty());
}

TEST_F(Coefficients, ChangedCoefficientGoesOutAsTheWholeImage) {
  DNode& d = identified();
  d.os.koeffs[0] = 1.5;
  EXPECT_EQ(coefficients_write(host, SERIAL), 1);
  ASSERT_EQ(writes().size(), 1u);
  EXPECT_EQ(drv.written_image.size(), size_t(d.os.parsize));
  // Coefficient 0 sits at byte 60 of the image as a big-endian 32-bit float, so 1.5 goes out as 3F
  // C0 00 00.
  EXPECT_EQ(f32_from_bits(get_u32_be(drv.written_image.data() + 60)), 1.5f);
  EXPECT_TRUE(host.has_line("Device #00A101: Coefficients changed"));
  EXPECT_EQ(host.st.current_serial, int(SERIAL));
  // The new set is archived under its new identity.
  EXPECT_TRUE(fs::exists(par_state().par_path)) << par_state().par_path;
}

TEST_F(Coefficients, NewSerialNumberBecomesTheCurrentDevice) {
  DNode& d = identified();
  d.os.serno = 0x00C301;
  EXPECT_EQ(coefficients_write(host, SERIAL), 1);
  EXPECT_EQ(host.st.current_serial, 0x00C301);
  EXPECT_EQ(drv.selected_serial(), 0x00C301);
  // The serial number fills the low 24 bits of the first big-endian word; the mask keeps the top
  // byte out of the comparison.
  EXPECT_EQ(get_u32_be(drv.written_image.data()) & 0xFFFFFF, 0x00C301u);
  ASSERT_FALSE(host.boxes.empty());
  EXPECT_EQ(host.boxes.back().text, "Device #00A101: Serial No. changed to #00C301");
  EXPECT_TRUE(host.has_line("Device #00A101: Serial No. changed to #00C301"));
  EXPECT_TRUE(host.has_line("New Directory '" + config().data_dir + "/00C301'"));
  EXPECT_TRUE(fs::is_directory(config().data_dir + "/00A101"));
}

// The device kept its set: the archive written for the new one goes, and so do the folders
// made for a serial number it did not take.
TEST_F(Coefficients, FailedWriteAsksToRetryAndDropsTheIdentify) {
  for (uint32_t serial1 : {SERIAL, 0x00C301u}) {
    SCOPED_TRACE(serial1);
    // The framework runs SetUp() once per test, so each round repeats it by hand. The call log is
    // emptied as well, or writes() would also count the transfers of the first round.
    SetUp();
    host.history.clear();
    drv.clear_calls();
    DNode& d = identified();
    d.os.koeffs[3] = 2;
    d.os.serno = serial1;
    drv.auto_result = -7;
    // Retry after the first failure and cancel after the second give two transfers and the result
    // -1.
    host.answers = {ANSWER_RETRY, ANSWER_CANCEL};
    EXPECT_EQ(coefficients_write(host, SERIAL), -1);
    EXPECT_EQ(writes().size(), 2u);
    EXPECT_EQ(host.st.device_state, 1);
    EXPECT_GE(host.enabler_calls, 1);
    EXPECT_EQ(host.history.back(), "ERROR: Device #00A101: Write Coefficients");
    EXPECT_TRUE(host.has_line("ERROR: Transfer failed ("));
    EXPECT_EQ(host.st.current_serial, int(SERIAL));
    // An empty path does not exist either, so without this the next check could pass with no file
    // ever named.
    ASSERT_FALSE(par_state().par_path.empty());
    EXPECT_FALSE(fs::exists(par_state().par_path)) << par_state().par_path;
    EXPECT_FALSE(fs::exists(config().data_dir + "/00C301"));
    EXPECT_TRUE(fs::is_directory(config().data_dir + "/00A101/par"));
  }
}

}  // namespace
}  // namespace qlx::test
