// The client against remote drivers played by the test.
#include <cstdio>
#include <functional>
#include <memory>

#include "common/core/clock.h"
#include "tests/integration/client/client_fixture.h"
#include "tests/integration/client/scripted_peer.h"

using namespace qlx;
using namespace qlx::test;

namespace {

SharedSide side;

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    set_time_scale(0.01);
    set_program_side(&side);
    drv_start("(none)");
  }
  void TearDown() override {
    drv_stop();
    set_program_side(nullptr);
  }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new Environment);

// Answers every batch with its end; the test's batch (index 2, after the interface list
// and the device-list set-up of the connect) gets `answer` first.
ScriptedPeer::Script answer_third(std::string answer, bool close_after = false) {
  return [answer, close_after](int index, const std::vector<std::string>&, bool& close) {
    if (index != 2) return std::string("$R1 0\n$>\n");
    close = close_after;
    return answer;
  };
}

class ClientTcp : public ::testing::Test {
 protected:
  void connect(ScriptedPeer& peer) {
    ASSERT_EQ(drv_connect(peer.interface_name()), 0);
    ASSERT_TRUE(wait_until([&] { return peer.batches() >= 2; }));
    ASSERT_TRUE(wait_idle());
    client_lines();
    side.take_history();
  }
  void TearDown() override {
    drv_connect("");
    client_lines();
    side.take_history();
    side.take_boxes();
  }
};

TEST_F(ClientTcp, ConnectSendsInterfaceListAndListModeAndReadsIdentification) {
  ScriptedPeer peer(answer_third(""), "$X210 0 $ABCDEF\n");
  side.take_history();
  ASSERT_EQ(drv_connect("GW (TCP:" + std::to_string(peer.port()) + ":127.0.0.1)"), 0);
  EXPECT_EQ(name_prefix(), "GW_" + std::to_string(peer.port()) + "_127.0.0.1_");
  ASSERT_TRUE(wait_until([&] { return peer.batches() >= 2; }));
  ASSERT_TRUE(wait_idle());
  // "I", then the set-up with clearing, each line ended by a line feed.
  std::string sent = peer.received();
  EXPECT_EQ(sent.rfind("I\n.\n", 0), 0u) << sent;
  EXPECT_NE(sent.find("h0\n.\n"), std::string::npos) << sent;
  EXPECT_EQ(client().link.driver_type, 210);
  EXPECT_TRUE(client().status.camera_interface);
  EXPECT_EQ(client().link.link_kind & LINK_TCP, LINK_TCP);
  auto lines = client_lines();
  EXPECT_TRUE(contains(lines, "#TCP: HV6-CAM(Driver:210)"));
  EXPECT_TRUE(contains(lines, "#Driver Serial No.: #ABCDEF"));
  auto hist = side.take_history();
  ASSERT_FALSE(hist.empty());
  EXPECT_EQ(hist[0], "(Re-)Connect to Interface(s): 'GW (TCP:" + std::to_string(peer.port()) +
                         ":127.0.0.1)'");
}

TEST_F(ClientTcp, BinaryFrameWithLineFeedsArrivesWhole) {
  std::string frame = "$*I";
  frame += char(40);
  for (int i = 0; i < 40; i++) frame += char(i % 3 == 0 ? '\n' : 'a' + i % 26);
  ScriptedPeer peer(answer_third(frame + "$R1 12\n$>\n"));
  connect(peer);
  EXPECT_EQ(drv_command("i"), 1);
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(client().buffers.ident_length, 40);
  EXPECT_EQ(client().buffers.ident[0], '\n');
  EXPECT_EQ(client().buffers.ident[38], 'a' + 38 % 26);
  EXPECT_EQ(client().status.last_result, 1);
  EXPECT_TRUE(client_lines().empty());  // nothing shown: no stray pieces of the frame
}

TEST_F(ClientTcp, SilentRemoteEndsByWatchdog) {
  ScriptedPeer peer(answer_third("$C5\n"));  // one sign of life, then nothing
  connect(peer);
  uint64_t t0 = tick_ms();
  EXPECT_EQ(drv_command("u -2"), 1);
  ASSERT_TRUE(wait_idle(60000));
  uint64_t waited = tick_ms() - t0;
  EXPECT_GE(waited, 9000u);
  EXPECT_LE(waited, 60000u);  // loose: a loaded machine wakes the client late
  EXPECT_EQ(client().link.link_status, 0);
  EXPECT_TRUE(contains(client_lines(), "Timeout"));
  // The link itself stays up.
  EXPECT_EQ(client().link.link_kind & LINK_TCP, LINK_TCP);
}

TEST_F(ClientTcp, RemoteThatAnswersNothingAtAllAlsoEnds) {
  ScriptedPeer peer(answer_third(""));
  connect(peer);
  EXPECT_EQ(drv_command("i"), 1);
  EXPECT_TRUE(wait_idle(60000));
}

TEST_F(ClientTcp, DropsTheLinkOnCloseAndOnOverlongLine) {
  struct Case {
    std::string answer;
    const char* history;
  } cases[] = {
      {"$C10\n", "#*** ERROR: Remote TCP Close"},
      {std::string(300, 'x') + "\n", "#ERROR: Protocol, TCP Close"},
  };
  for (const Case& c : cases) {
    ScriptedPeer peer(answer_third(c.answer, true));
    connect(peer);
    EXPECT_EQ(drv_command("u -2"), 1);
    ASSERT_TRUE(wait_idle()) << c.history;
    ASSERT_TRUE(wait_until([] { return !(client().link.link_kind & LINK_TCP); }));
    EXPECT_EQ(client().link.link_status, 0);
    EXPECT_TRUE(contains(client_lines(), c.history)) << c.history;
    // Without a link a batch goes nowhere and says so by a beep.
    drv_connect("");
  }
}

TEST_F(ClientTcp, CancelSendsExactlyOneEscapeByte) {
  ScriptedPeer peer(answer_third(""));
  connect(peer);
  EXPECT_EQ(drv_command("u -2"), 1);
  ASSERT_TRUE(wait_until([&] { return peer.batches() >= 3; }));
  size_t before = peer.received().size();
  drv_cancel();
  ASSERT_TRUE(wait_until([&] { return peer.received().size() > before; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(peer.received().substr(before), "\x1b");
  EXPECT_EQ(client().link.link_status, 1);
  peer.send("$>\n");
  EXPECT_TRUE(wait_idle());
}

// The remote ends a cancel of a running command with two prompts; the second may come after
// the client has sent its next batch, which must still wait for its own end.
TEST_F(ClientTcp, SecondPromptOfACancelDoesNotEndTheNextBatch) {
  ScriptedPeer peer([](int index, const std::vector<std::string>&, bool&) {
    return index == 2 || index == 3 ? std::string() : std::string("$R1 0\n$>\n");
  });
  connect(peer);
  EXPECT_EQ(drv_command("u -2"), 1);
  ASSERT_TRUE(wait_until([&] { return peer.batches() >= 3; }));
  drv_cancel();
  peer.send("$I Command Canceled (9)\n$R-10 5\n$>\n");
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(drv_command("i"), 1);
  ASSERT_TRUE(wait_until([&] { return peer.batches() >= 4; }));
  peer.send("$>\n");  // the cancel's own prompt, late
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(client().link.link_status, 1) << "the next batch was ended by the stray prompt";
  peer.send("$R1 0\n$>\n");
  EXPECT_TRUE(wait_idle());
  // A prompt that is not directly after the cancel's ends a batch as always.
  EXPECT_EQ(drv_command("i"), 1);
  ASSERT_TRUE(wait_until([&] { return peer.batches() >= 5; }));
  EXPECT_TRUE(wait_idle());
}

TEST_F(ClientTcp, BlockWritersSendFramesWithoutLineFeed) {
  ScriptedPeer peer(answer_third("$R1 0\n$>\n"));
  connect(peer);
  std::vector<uint8_t> image(3072);
  for (size_t i = 0; i < image.size(); i++) image[i] = uint8_t(i);
  size_t before = peer.received().size();
  EXPECT_EQ(drv_write_params(image.data(), int(image.size()), 1u << 23), 1);
  ASSERT_TRUE(wait_idle());
  std::string sent = peer.received().substr(before);
  // "e1 1 1", one chunk of the block at offset 2944 for address 4992, "p", ".".
  std::string frame = "*P";
  frame += char(4 + 128);
  frame += std::string("\x00\x00\x13\x80", 4);
  for (int i = 2944; i < 3072; i++) frame += char(image[size_t(i)]);
  EXPECT_EQ(sent, "e1 1 1\n" + frame + "p\n.\n");
}

// The lines and frames of a batch as the remote driver reads them: frames by their length
// byte ("*D@2048+128"), text lines by the line feed.
std::vector<std::string> tokens(const std::string& bytes) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] == '*' && i + 7 <= bytes.size()) {
      int n = uint8_t(bytes[i + 2]) - 4;
      uint32_t a = (uint32_t(uint8_t(bytes[i + 3])) << 24) |
                   (uint32_t(uint8_t(bytes[i + 4])) << 16) |
                   (uint32_t(uint8_t(bytes[i + 5])) << 8) | uint8_t(bytes[i + 6]);
      out.push_back("*" + std::string(1, bytes[i + 1]) + "@" + std::to_string(a) + "+" +
                    std::to_string(n));
      i += 7 + size_t(n);
    } else {
      size_t e = bytes.find('\n', i);
      if (e == std::string::npos) e = bytes.size();
      out.push_back(bytes.substr(i, e - i));
      i = e + 1;
    }
  }
  return out;
}

TEST_F(ClientTcp, ImageBatches) {
  ScriptedPeer peer([](int, const std::vector<std::string>&, bool&) { return "$R1 0\n$>\n"; });
  connect(peer);
  auto img = std::make_unique<ImageBuffer>();
  image_clear(*img);
  img->length = 2600;
  img->address = 2048;
  struct Case {
    std::function<int()> send;
    std::vector<std::string> want;
  } cases[] = {
      {[&] { return dongle_image_send(*img); }, {"R-2",         "*D@2048+128",
                                                 "*D@2176+128", "*D@2304+128",
                                                 "*D@2432+128", "*D@2560+128",
                                                 "*D@2688+128", "*D@2816+128",
                                                 "*D@2944+128", "P39",
                                                 "*D@3072+128", "*D@3200+128",
                                                 "*D@3328+128", "*D@3456+128",
                                                 "*D@3584+128", "*D@3712+128",
                                                 "*D@3840+128", "*D@3968+128",
                                                 "P78",         "*D@4096+128",
                                                 "*D@4224+128", "*D@4352+128",
                                                 "*D@4480+128", "*D@4608+40",
                                                 "R1",          "."}},
      {[&] {
         img->length = 256;
         return image_send(*img, 'W');
       },
       {"r1", "*W@2048+128", "*W@2176+128", "r", "."}},
      {[&] { return image_send(*img, 'A'); }, {"*A@2048+128", "*A@2176+128", "."}},
  };
  for (const Case& c : cases) {
    size_t before = peer.received().size();
    int batches = peer.batches();
    EXPECT_EQ(c.send(), 1);
    ASSERT_TRUE(wait_until([&] { return peer.batches() > batches; }))
        << testing::PrintToString(tokens(peer.received().substr(before)));
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(tokens(peer.received().substr(before)), c.want);
  }
}

TEST_F(ClientTcp, RefusedConnectIsReported) {
  int port;
  {
    ScriptedPeer gone(answer_third(""));
    port = gone.port();
  }
  EXPECT_EQ(drv_connect("X (TCP:" + std::to_string(port) + ":127.0.0.1)"), -1);
  auto boxes = side.take_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Error: Can't open TCP: '" + std::to_string(port) + ":127.0.0.1'");
  EXPECT_EQ(client().link.link_status, -1);
}

}  // namespace
