// The script upload against a real HTTP server run by Python for the test.
#include <stdlib.h>

#include <cstdio>
#include <fstream>

#include "common/core/clock.h"
#include "tests/integration/client/client_fixture.h"
#include "tests/integration/client/subprocess.h"

using namespace qlx;
using namespace qlx::test;

namespace {

// The '&' and the space must be escaped in a request; the tests search output for the part before
// them, "s3cr", which reads the same escaped or not.
const char* KEY = "s3cr&t key";

class Upload : public ::testing::Test {
 protected:
  // One server process serves the whole suite. It gets the key as an argument and prints its port
  // as its first line; with no output atoi gives 0, which SetUp turns into a failure of each test.
  static void SetUpTestSuite() {
    set_time_scale(0.01);
    std::string script =
        std::string(std::getenv("QLX_TEST_SOURCE")) + "/tests/integration/client/upload_server.py";
    server = new Subprocess({"python3", script, KEY});
    port = std::atoi(server->line().c_str());
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    ASSERT_GT(port, 0) << "the Python server did not start";
    // Each test collects its messages in its own side; the previous one is kept so that TearDown
    // can put it back.
    prev = set_program_side(&side);
    char tmpl[] = "/tmp/qlx_upload_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    set_program_side(prev);
    std::remove(file(0).c_str());
    std::remove((dir + "/5000.qlp").c_str());
    rmdir(dir.c_str());
  }
  // Writes a file of the given size and returns its path, so a second call with the same size only
  // rewrites the same content. Each byte is i * 7 cut to 8 bits: byte 37 is 259 - 256 = 3. The
  // stream closes on return, before the caller uses the path.
  std::string file(int size) {
    std::string p = dir + "/" + std::to_string(size) + ".qlp";
    std::ofstream f(p, std::ios::binary);
    for (int i = 0; i < size; i++) f.put(char(i * 7));
    return p;
  }

  static Subprocess* server;
  static int port;
  SharedSide side;
  ProgramSide* prev = nullptr;
  std::string dir;
};
Subprocess* Upload::server = nullptr;
int Upload::port = 0;

TEST_F(Upload, AcceptedFileIsCutAndAnnouncedRight) {
  std::string reply;
  int rc = script_upload("127.0.0.1", port, "ok", file(5000), KEY, &reply);
  EXPECT_EQ(rc, 1000);
  // Only the first 3080 bytes travel; the length counts them and the part framing.
  EXPECT_NE(reply.find("len=3080"), std::string::npos) << reply;
  // 3198 - 3080 leaves 118 bytes of part framing, the same figure the header test below adds to
  // its 5 bytes.
  EXPECT_NE(reply.find("cl=3198"), std::string::npos) << reply;
  EXPECT_NE(reply.find("key=ok"), std::string::npos) << reply;
  EXPECT_NE(reply.find("name=X"), std::string::npos) << reply;
  EXPECT_EQ(reply.find("trailing"), std::string::npos) << reply;
  auto boxes = side.take_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Server replies:\n'" + reply + "'");
  auto hist = side.take_history();
  ASSERT_FALSE(hist.empty());
  EXPECT_EQ(hist[0], "Connect to Server/Script: '127.0.0.1:" + std::to_string(port) + "/ok'");
  for (const auto& h : hist) EXPECT_EQ(h.find("s3cr"), std::string::npos) << h;
}

TEST_F(Upload, AnswersThatGoWrong) {
  struct Case {
    const char* script;
    int code;
    const char* reply;
  } cases[] = {
      {"refused", 17, "Unknown logger"},
      {"noend", -5, "partial"},
      {"closed", -6, "cut"},
      {"full", -7, ""},
      {"nomark", -8, ""},
  };
  for (const Case& c : cases) {
    std::string reply;
    EXPECT_EQ(script_upload("127.0.0.1", port, c.script, file(100), KEY, &reply), c.code)
        << c.script;
    // Text that came before a failure is still handed back, as "partial" and "cut" show.
    EXPECT_EQ(reply, c.reply) << c.script;
    // The reply is shown whenever there was one, also with a failure.
    EXPECT_EQ(side.take_boxes().size(), *c.reply ? 1u : 0u) << c.script;
  }
}

TEST_F(Upload, LocalFailures) {
  EXPECT_EQ(script_upload("127.0.0.1", port, "ok", dir + "/none.qlp", KEY), -20);
  EXPECT_EQ(script_upload("127.0.0.1", port, "ok", file(0), KEY), -21);
  auto boxes = side.take_boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "Error: Open File: '" + dir + "/none.qlp'");
  EXPECT_EQ(boxes[1], "Error: File empty: '" + file(0) + "'");

  int closed_port;
  {
    // Listening on port 0 yields a free port number; closing the socket again leaves a port where
    // the connection is expected to fail.
    int s = tcp_listen("127.0.0.1", "0", &closed_port);
    tcp_close(s);
  }
  EXPECT_EQ(script_upload("127.0.0.1", closed_port, "ok", file(10), KEY), -1);
  boxes = side.take_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Error: Can't open TCP: '127.0.0.1:" + std::to_string(closed_port) + "'");
}

TEST(UploadHeader, KeyAndPathCannotBreakTheRequest) {
  std::string h = upload_header("host", "cgi/x.php?a=1", "a b&c\r\nX: y", 118 + 5);
  // Searching backwards from position 0 can match only at the start, so this checks a prefix.
  // Unescaped, the CR LF in the key would end the request line early and make "X: y" a header of
  // its own.
  EXPECT_EQ(h.rfind("POST /cgi/x.php?a=1?k=a%20b%26c%0D%0AX%3A%20y HTTP/1.0\r\nHost: host\r\n", 0),
            0u)
      << h;
  EXPECT_NE(h.find("Content-Length: 123\r\n\r\n"), std::string::npos);
  EXPECT_EQ(mask_secret("abc"), "***");
}

}  // namespace

#include "tests/fixtures/par_image_maker.h"

namespace {

// qlx_conv upload takes host, script and key from the file, the port from the command line.
TEST_F(Upload, ConvUploadUsesTheFilesOwnSettings) {
  fixture::ParImageSpec spec = fixture::par_spec_with_channels(2);
  spec.webhost = "127.0.0.1";
  spec.cmdscript = "ok";
  spec.api_key = KEY;
  std::vector<uint8_t> bytes = fixture::make_par_file(fixture::make_par_image(spec), 0);
  std::string par = dir + "/123456_x.qlp";
  {
    std::ofstream f(par, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  }
  struct Case {
    // Null leaves out --script, so the "ok" stored in the file is used; "refused" must override
    // it.
    const char* script;
    int exit_code;
    const char* says;
  } cases[] = {
      {nullptr, 0, "Transfer New/Changed Parameters to Server OK"},
      {"refused", 1, "Transfer New/Changed Parameters Error! (Code 17)"},
  };
  for (const Case& c : cases) {
    // popen reads standard output only, so standard error is joined to it; the search for the key
    // then covers both.
    std::string cmd = std::string(QLX_CONV) + " --home " + dir + " upload " + par + " --port " +
                      std::to_string(port) +
                      (c.script ? std::string(" --script ") + c.script : "") + " 2>&1";
    std::FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    int st = pclose(p);
    EXPECT_EQ(WEXITSTATUS(st), c.exit_code) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    EXPECT_EQ(out.find("s3cr"), std::string::npos) << out;  // the key never shows
    // Together these show that the printed request hides the key while the server still received
    // the right one.
    if (!c.script) {
      EXPECT_NE(out.find("k=***"), std::string::npos) << out;
      EXPECT_NE(out.find("key=ok"), std::string::npos) << out;
    }
  }
  std::remove(par.c_str());
  // Empties the directory, including what the program left in its home, so that the rmdir in
  // TearDown can succeed. The star stands outside the quotes because the shell would not expand it
  // inside.
  std::string cleanup = "rm -rf '" + dir + "'/*";
  (void)!std::system(cleanup.c_str());
}

}  // namespace
