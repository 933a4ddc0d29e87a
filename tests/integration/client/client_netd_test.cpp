// The client on the real qlx_netd over 127.0.0.1: identification, read-out, cancel, the
// simulated camera, and what the daemon refuses to do for a peer.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "common/core/clock.h"
#include "tests/integration/client/client_fixture.h"
#include "tests/integration/client/subprocess.h"
#include "tests/integration/radio/radio_rig.h"

using namespace qlx;
using namespace qlx::test;

namespace {

constexpr uint32_t SN1 = 0x0A0001, BIG = 0x0A0003;
constexpr double SCALE = 0.05;

SharedSide side;
std::string dir, fetch;
Subprocess* daemon = nullptr;
int port = 0;

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    set_time_scale(SCALE);
    set_program_side(&side);
    char tmpl[] = "/tmp/qlx_netd_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    fetch = dir + "/pictures";
    mkdir(fetch.c_str(), 0755);
    std::ofstream(dir + "/world.json")
        << world_json({logger_json(SN1, {{"fill", 9000}}), logger_json(BIG, {{"fill", 60000}})})
               .dump();
    // A file outside the fetch folder and a link to it from inside.
    std::ofstream(dir + "/secret.txt") << "not for peers";
    (void)!symlink((dir + "/secret.txt").c_str(), (fetch + "/link.jpg").c_str());
    // A link planted where the camera writes, and a folder link out of the fetch folder.
    (void)!symlink((dir + "/planted.jpg").c_str(), (fetch + "/planted.jpg").c_str());
    (void)!symlink(dir.c_str(), (fetch + "/out").c_str());
    setenv("QLX_TIME_SCALE", std::to_string(SCALE).c_str(), 1);
    setenv("QLX_HOME", dir.c_str(), 1);
    daemon = new Subprocess({QLX_NETD, "--listen", "127.0.0.1:0", "--sim", dir + "/world.json",
                             "--camera", "--fetch-dir", fetch});
    for (int i = 0; i < 50 && port == 0; i++) {
      std::string l = daemon->line();
      size_t at = l.find("listening on 127.0.0.1:");
      if (at != std::string::npos) port = std::atoi(l.c_str() + at + 23);
      if (l.empty()) break;
    }
    drv_start("(none)");
  }
  void TearDown() override {
    drv_stop();
    delete daemon;
    set_program_side(nullptr);
    std::string rm = "rm -rf '" + dir + "'";
    (void)!std::system(rm.c_str());
  }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new Environment);

class ClientNetd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(port, 0) << "qlx_netd did not start";
    ASSERT_EQ(drv_connect("Box (TCP:" + std::to_string(port) + ":127.0.0.1)"), 0);
    ASSERT_TRUE(wait_idle());
    ASSERT_TRUE(wait_until([] { return client().status.dongle_count == 2; }));
  }
  void TearDown() override {
    drv_connect("");
    client_lines();
    side.take_boxes();
  }
  int run(const std::string& command, int real_ms = 60000) {
    EXPECT_TRUE(wait_idle());
    EXPECT_EQ(drv_command(command), 1);
    EXPECT_TRUE(wait_idle(real_ms));
    return client().status.last_result;
  }
  static long file_size(std::FILE* f) {
    std::fflush(f);
    std::fseek(f, 0, SEEK_END);
    return std::ftell(f);
  }
};

TEST_F(ClientNetd, IdentifiesAsCameraInterfaceAndRefusesASecondClient) {
  EXPECT_EQ(client().link.driver_type, 210);
  EXPECT_EQ(client().status.driver_status, 0);
  EXPECT_EQ(client().status.dongle_serials[0], 0x00F001u);
  int s = tcp_connect("127.0.0.1", std::to_string(port));
  ASSERT_NE(s, TCP_NONE);
  char buf[64] = {};
  ASSERT_EQ(tcp_readable(s, 5000), 1);
  int n = tcp_recv(s, buf, sizeof buf - 1);
  tcp_close(s);
  EXPECT_EQ(std::string(buf, size_t(n > 0 ? n : 0)), "$X210 -1 0\n");
}

TEST_F(ClientNetd, ReadOutOverTcp) {
  ASSERT_EQ(run("s1 $1 0@s17 $1 $" + std::string("a0001")), 1);
  ASSERT_EQ(run("i"), 1);
  EXPECT_GE(client().buffers.ident_length, 31);
  std::FILE* f = std::tmpfile();
  client().status.bytes_received = 0;
  client().status.upload_address = 0;
  client().status.upload_file = f;
  EXPECT_EQ(run("u -2"), 1);
  client().status.upload_file = nullptr;
  EXPECT_GE(client().status.bytes_received, 9000);
  EXPECT_EQ(file_size(f), client().status.bytes_received);
  EXPECT_TRUE(side.take_boxes().empty());  // no address gap
  std::fclose(f);
}

TEST_F(ClientNetd, CancelOverTcpEndsTheReadOut) {
  ASSERT_EQ(run("s1 $1 0@s17 $1 $a0003"), 1);
  std::FILE* f = std::tmpfile();
  client().status.bytes_received = 0;
  client().status.upload_address = 0;
  client().status.upload_file = f;
  client_lines();
  ASSERT_EQ(drv_command("u -2"), 1);
  ASSERT_TRUE(wait_until([] { return client().status.bytes_received > 1000; }, 60000));
  drv_cancel();
  ASSERT_TRUE(wait_idle());
  client().status.upload_file = nullptr;
  EXPECT_LT(client().status.bytes_received, 60000);
  EXPECT_TRUE(contains(client_lines(), "Command Canceled (9)"));
  std::fclose(f);
  // The link is still good for the next batch.
  run("P7");
  EXPECT_EQ(client().status.progress, 7);
}

// A cancel with nothing running, then at once a batch of only "." (the half second after a
// cancel's first prompt, in which the client takes one more for the cancel's own): the batch
// ends by its own prompt, not by the watchdog.
TEST_F(ClientNetd, ABatchRightAfterACancelOfNothingEndsByItsOwnPrompt) {
  client_lines();
  drv_cancel();
  ASSERT_TRUE(wait_idle());
  ASSERT_EQ(drv_command(""), 1);
  ASSERT_TRUE(wait_idle());
  EXPECT_FALSE(contains(client_lines(), "No Reply from Remote Driver"));
}

TEST_F(ClientNetd, SimulatedCameraTakesAndSendsAJpeg) {
  EXPECT_EQ(run("Xraspistill -o /home/pi/Pictures/image.jpg -t 1"), 1);
  struct stat st {};
  ASSERT_EQ(stat((fetch + "/image.jpg").c_str(), &st), 0);
  std::FILE* f = std::tmpfile();
  client().status.fetch_count = 0;
  client().status.fetch_file = f;
  client().status.fetch_active = true;
  EXPECT_EQ(run("G/home/pi/Pictures/image.jpg"), 1);
  client().status.fetch_active = false;
  client().status.fetch_file = nullptr;
  EXPECT_EQ(client().status.fetch_count, int(st.st_size));
  ASSERT_EQ(file_size(f), long(st.st_size));
  std::rewind(f);
  int a = std::fgetc(f), b = std::fgetc(f);
  std::fseek(f, -2, SEEK_END);
  int y = std::fgetc(f), z = std::fgetc(f);
  EXPECT_EQ(a, 0xFF);
  EXPECT_EQ(b, 0xD8);
  EXPECT_EQ(y, 0xFF);
  EXPECT_EQ(z, 0xD9);
  std::fclose(f);
}

TEST_F(ClientNetd, PeersCannotRunProgramsOrFetchFilesOutsideTheFolder) {
  // A refusal says why and fails with -5, the simulated camera's own refusals too: it writes
  // only below the fetch folder and never through a link.
  struct Case {
    const char* command;
    const char* error;
    int result;
  } cases[] = {
      {"Xtouch /tmp/qlx_should_not_exist", "#*** ERROR: X refused: 'touch'", -5},
      {"Xraspistill -o /home/pi/Pictures/../../x.jpg", "#*** ERROR: X refused: picture", -5},
      {"Xraspistill -o /home/pi/Pictures/planted.jpg -t 1", "#*** ERROR: X refused: picture", -5},
      {"Xraspistill -o /home/pi/Pictures/out/y.jpg -t 1", "#*** ERROR: X refused: picture", -5},
      {"Xraspistill -o /tmp/qlx_camera_elsewhere.jpg", "#*** ERROR: X refused: picture", -5},
      {"Xraspistill -t 1", "#*** ERROR: X refused: no picture file", -5},
      {"G/etc/passwd", "#*** ERROR: G refused: '/etc/passwd'", -5},
      {"G/home/pi/Pictures/link.jpg", "#*** ERROR: G refused", -5},
      {"G/home/pi/Pictures/../secret.txt", "#*** ERROR: G refused", -5},
      {"G/home/pi/Pictures/out/secret.txt", "#*** ERROR: G refused", -5},
      {"Gout/secret.txt", "#*** ERROR: G refused", -5},
      // No refusal: a picture not taken is the file error alone, as from the local driver.
      {"G/home/pi/Pictures/not_taken.jpg", "", -9},
  };
  for (const Case& c : cases) {
    client_lines();
    EXPECT_EQ(run(c.command), c.result) << c.command;
    std::vector<std::string> lines = client_lines();
    if (*c.error)
      EXPECT_TRUE(contains(lines, c.error)) << c.command;
    else
      EXPECT_FALSE(contains(lines, "#*** ERROR")) << c.command;
  }
  struct stat st {};
  EXPECT_NE(stat("/tmp/qlx_should_not_exist", &st), 0);
  for (const char* name : {"/x.jpg", "/planted.jpg", "/y.jpg"})
    EXPECT_NE(stat((dir + name).c_str(), &st), 0) << name;
  EXPECT_NE(stat("/tmp/qlx_camera_elsewhere.jpg", &st), 0);
}

}  // namespace

namespace {

// A daemon without dongles that may run two programs, named as the shell names them.
TEST(ClientNetdExec, AllowListedProgramsRunByNameWithoutAShell) {
  Subprocess d(
      {QLX_NETD, "--listen", "127.0.0.1:0", "--allow-exec", "true", "--allow-exec", "false"});
  int p = 0;
  for (int i = 0; i < 50 && p == 0; i++) {
    std::string l = d.line();
    size_t at = l.find("listening on 127.0.0.1:");
    if (at != std::string::npos) p = std::atoi(l.c_str() + at + 23);
    if (l.empty()) break;
  }
  ASSERT_GT(p, 0);
  ASSERT_EQ(drv_connect("Exec (TCP:" + std::to_string(p) + ":127.0.0.1)"), 0);
  ASSERT_TRUE(wait_idle());
  struct Case {
    const char* command;
    bool warned;  // the program ran and ended with a nonzero status
    int result;   // -5: refused, with the reason in an error line
  } cases[] = {
      {"Xtrue", false, 1},
      {"Xfalse", true, 1},
      {"Xtrue ; touch /tmp/qlx_netd_no_shell", false, 1},  // ';' is an argument, not a shell
      {"Xtrue; touch /tmp/qlx_netd_no_shell", false, -5},  // "true;" is no allowed program
      {"Xsh -c true", false, -5},
  };
  for (const Case& c : cases) {
    client_lines();
    ASSERT_EQ(drv_command(c.command), 1);
    ASSERT_TRUE(wait_idle());
    std::vector<std::string> lines = client_lines();
    EXPECT_EQ(contains(lines, "#*** Warning: System Result:"), c.warned) << c.command;
    EXPECT_EQ(contains(lines, "#*** ERROR: X refused"), c.result == -5) << c.command;
    EXPECT_EQ(client().status.last_result, c.result) << c.command;
  }
  struct stat st {};
  EXPECT_NE(stat("/tmp/qlx_netd_no_shell", &st), 0);
  drv_connect("");
}

}  // namespace
