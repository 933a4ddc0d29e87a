// qlx_netd under heavy or hostile peers: pipelined batches, clients that never read or that
// half-close, clients that come right after the last one left, refusals that say why, and
// the script mode's own limits.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "driver/client/tcp_func.h"
#include "tests/integration/client/subprocess.h"

using namespace qlx;
using namespace qlx::test;

namespace {

using Clock = std::chrono::steady_clock;

long ms_since(Clock::time_point t) {
  return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/qlx_netd_daemon_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { (void)!std::system(("rm -rf '" + path + "'").c_str()); }
  std::string path;
};

// A daemon on the built-in simulated world, time shrunk twentyfold unless told otherwise.
class Daemon {
 public:
  explicit Daemon(std::vector<std::string> extra, const char* scale = "0.05") {
    setenv("QLX_TIME_SCALE", scale, 1);
    setenv("QLX_HOME", home.path.c_str(), 1);
    std::vector<std::string> argv = {QLX_NETD, "--listen", "127.0.0.1:0", "--sim"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    proc = std::make_unique<Subprocess>(argv);
    for (int i = 0; i < 50 && port == 0; i++) {
      std::string l = proc->line();
      size_t at = l.find("listening on 127.0.0.1:");
      if (at != std::string::npos) port = std::atoi(l.c_str() + at + 23);
      if (l.empty()) break;
    }
  }
  int connect() const { return tcp_connect("127.0.0.1", std::to_string(port)); }
  TempDir home;
  std::unique_ptr<Subprocess> proc;
  int port = 0;
};

// Reads until `done` says so, the peer closes or `limit_ms` real milliseconds pass.
template <class Done>
std::string read_until(int s, Done done, long limit_ms = 60000) {
  std::string got;
  auto start = Clock::now();
  char buf[65536];
  while (!done(got) && ms_since(start) < limit_ms) {
    pollfd p{s, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    ssize_t n = recv(s, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, size_t(n));
  }
  return got;
}

bool has_line(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

bool send_all(int s, const std::string& data) {
  return tcp_send(s, data.data(), int(data.size())) == int(data.size());
}

std::string hello_of(int s) {
  std::string h = read_until(
      s, [](const std::string& g) { return g.find('\n') != std::string::npos; }, 5000);
  return h.substr(0, h.find('\n'));
}

TEST(NetdDaemon, PipelinedCommandsBeyondTheQueueAreAllAnswered) {
  Daemon d({});
  ASSERT_GT(d.port, 0);
  int s = d.connect();
  ASSERT_NE(s, TCP_NONE);
  EXPECT_EQ(hello_of(s).rfind("$X200 0 ", 0), 0u);
  // Far more lines than the command queue holds, sent while nothing is read.
  const int lines = 100000;
  std::string batch;
  for (int i = 0; i < lines; i++) batch += "P" + std::to_string(i % 10) + "\n";
  batch += ".\n";
  ASSERT_TRUE(send_all(s, batch));
  std::string got = read_until(s, [](const std::string& g) { return has_line(g, "$>"); });
  tcp_close(s);
  EXPECT_TRUE(has_line(got, "$>"));
  EXPECT_EQ(count_of(got, "$C"), size_t(lines));
  EXPECT_EQ(count_of(got, "$E"), 0u);
}

TEST(NetdDaemon, AClientThatReadsNothingBlocksNobodyAndIsDropped) {
  TempDir fetch;
  {
    std::ofstream big(fetch.path + "/big.bin", std::ios::binary);
    std::string block(1 << 20, 'x');
    for (int i = 0; i < 32; i++) big << block;
  }
  Daemon d({"--fetch-dir", fetch.path});
  ASSERT_GT(d.port, 0);
  int a = d.connect();
  ASSERT_NE(a, TCP_NONE);
  hello_of(a);
  // A small receive buffer fills at once; from here on the daemon cannot send to `a`.
  int small = 4096;
  setsockopt(a, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_TRUE(send_all(a, "Gbig.bin\n.\n"));
  usleep(300000);
  auto t = Clock::now();
  int b = d.connect();
  ASSERT_NE(b, TCP_NONE);
  EXPECT_EQ(hello_of(b), "$X200 -1 0");
  EXPECT_LT(ms_since(t), 1000) << "the busy line comes at once";
  tcp_close(b);
  // Dropped after the stall time (30 s of program time, 1.5 s here): the next is served.
  std::string hello;
  for (int i = 0; i < 100; i++) {
    int c = d.connect();
    ASSERT_NE(c, TCP_NONE);
    hello = hello_of(c);
    tcp_close(c);
    if (hello.rfind("$X200 0 ", 0) == 0) break;
    usleep(100000);
  }
  EXPECT_EQ(hello.rfind("$X200 0 ", 0), 0u) << hello;
  tcp_close(a);
}

// In real time, so that a cancel left waiting for its full time (10 s) cannot pass for a
// quick one.
TEST(NetdDaemon, AClientThatLeavesWithAnswersUnreadFreesTheDaemonAtOnce) {
  TempDir fetch;
  {
    std::ofstream big(fetch.path + "/big.bin", std::ios::binary);
    std::string block(1 << 20, 'x');
    for (int i = 0; i < 32; i++) big << block;
  }
  Daemon d({"--fetch-dir", fetch.path}, "1");
  ASSERT_GT(d.port, 0);
  int a = d.connect();
  ASSERT_NE(a, TCP_NONE);
  hello_of(a);
  int small = 4096;
  setsockopt(a, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_TRUE(send_all(a, "Gbig.bin\n.\n"));
  usleep(500000);
  tcp_close(a);
  auto t = Clock::now();
  std::string hello;
  while (ms_since(t) < 20000) {
    int c = d.connect();
    ASSERT_NE(c, TCP_NONE);
    hello = hello_of(c);
    tcp_close(c);
    if (hello.rfind("$X200 0 ", 0) == 0) break;
    usleep(20000);
  }
  EXPECT_EQ(hello.rfind("$X200 0 ", 0), 0u) << hello;
  EXPECT_LT(ms_since(t), 3000);
}

TEST(NetdDaemon, AHalfClosedClientGetsAllItsAnswers) {
  TempDir fetch;
  std::string content;
  for (int i = 0; i < 5000; i++) content.push_back(char(i * 7 + i / 251));
  std::ofstream(fetch.path + "/pic.jpg", std::ios::binary) << content;
  Daemon d({"--fetch-dir", fetch.path});
  ASSERT_GT(d.port, 0);
  int s = d.connect();
  ASSERT_NE(s, TCP_NONE);
  hello_of(s);
  ASSERT_TRUE(send_all(s, "Gpic.jpg\nP5\n.\n"));
  shutdown(s, SHUT_WR);
  // Everything up to the close of the connection by the daemon.
  std::string got = read_until(
      s, [](const std::string&) { return false; }, 20000);
  tcp_close(s);
  std::string data;
  size_t at = 0;
  while ((at = got.find("$*G", at)) != std::string::npos) {
    size_t n = uint8_t(got[at + 3]);
    data += got.substr(at + 4, n);
    at += 4 + n;
  }
  EXPECT_EQ(data, content);
  EXPECT_NE(got.find("$R1 "), std::string::npos);
  EXPECT_NE(got.find("\n$C5\n"), std::string::npos);
  EXPECT_EQ(got.size() >= 3 ? got.substr(got.size() - 3) : got, "$>\n");
}

TEST(NetdDaemon, ANewClientRightAfterTheLastOnesPromptIsServed) {
  Daemon d({});
  ASSERT_GT(d.port, 0);
  int refused = 0;
  for (int i = 0; i < 40; i++) {
    int s = d.connect();
    ASSERT_NE(s, TCP_NONE);
    if (hello_of(s).rfind("$X200 -1", 0) == 0) refused++;
    send_all(s, "P1\n.\n");
    read_until(
        s, [](const std::string& g) { return has_line(g, "$>"); }, 5000);
    tcp_close(s);
  }
  EXPECT_EQ(refused, 0);
}

TEST(NetdDaemon, RefusedProgramsSayWhy) {
  Daemon d({"--allow-exec", "true"});
  ASSERT_GT(d.port, 0);
  struct Case {
    std::string line;
    const char* error;  // the start of the "$E" line; empty: none
    const char* result;
  } cases[] = {
      {"Xtrue", "", "$R1 0"},
      {"X", "$E X refused: no program named", "$R-5 0"},
      {"X   ", "$E X refused: no program named", "$R-5 0"},
      {std::string("Xtrue\0 /etc/passwd", 18), "$E X refused: the command holds a NUL byte",
       "$R-5 0"},
      {"Xsh -c true", "$E X refused: 'sh' is not allowed here", "$R-5 0"},
  };
  for (const Case& c : cases) {
    int s = d.connect();
    ASSERT_NE(s, TCP_NONE);
    hello_of(s);
    send_all(s, c.line + "\n.\n");
    std::string got = read_until(
        s, [](const std::string& g) { return has_line(g, "$>"); }, 5000);
    tcp_close(s);
    EXPECT_TRUE(has_line(got, c.result)) << c.line << "\n" << got;
    if (*c.error)
      EXPECT_NE(("\n" + got).find(std::string("\n") + c.error), std::string::npos) << c.line << "\n"
                                                                                   << got;
    else
      EXPECT_EQ(got.find("$E"), std::string::npos) << c.line << "\n" << got;
  }
}

// The script mode: a bare allowed name is looked up in PATH, never in the current folder,
// and an over-long line is refused instead of running cut short.
TEST(NetdDaemon, ScriptModeLooksProgramsUpInPathAndRefusesLongLines) {
  TempDir work;
  std::string probe = work.path + "/qlxprobe";
  std::ofstream(probe) << "#!/bin/sh\ntouch '" << work.path << "/ran'\n";
  chmod(probe.c_str(), 0755);
  std::string input = "Xqlxprobe\n.\nP" + std::string(300, ' ') + "7\n.\nP8\n.\n";
  std::ofstream(work.path + "/in.txt") << input;
  std::string cmd = "cd '" + work.path + "' && PATH=/usr/bin:/bin QLX_HOME='" + work.path +
                    "' QLX_TIME_SCALE=0.05 '" + QLX_NETD +
                    "' --stdio --sim --allow-exec qlxprobe < in.txt > out.txt 2> err.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream f(work.path + "/out.txt");
  std::string out((std::istreambuf_iterator<char>(f)), {});
  struct stat st {};
  EXPECT_NE(stat((work.path + "/ran").c_str(), &st), 0) << "ran ./qlxprobe";
  EXPECT_NE(out.find("$E X refused: 'qlxprobe' is not allowed here"), std::string::npos) << out;
  EXPECT_TRUE(has_line(out, "$E Line too long (>255)")) << out;
  EXPECT_FALSE(has_line(out, "$C-1")) << out;
  EXPECT_FALSE(has_line(out, "$C7")) << out;
  EXPECT_TRUE(has_line(out, "$C8")) << out;
}

}  // namespace

namespace {

// One batch over a fresh connection: everything up to its first "$>" line.
std::string tcp_batch(const Daemon& d, const std::string& lines) {
  int s = d.connect();
  if (s == TCP_NONE) return "no connection";
  hello_of(s);
  send_all(s, lines);
  std::string got = read_until(
      s, [](const std::string& g) { return has_line(g, "$>"); }, 20000);
  tcp_close(s);
  return got;
}

// The script mode on `input`: its standard output.
std::string stdio_run(const std::vector<std::string>& args, const std::string& input) {
  TempDir work;
  std::ofstream(work.path + "/in.txt", std::ios::binary) << input;
  std::string cmd = "cd '" + work.path + "' && QLX_HOME='" + work.path + "' QLX_TIME_SCALE=0.05 '" +
                    QLX_NETD + "' --stdio --sim";
  for (const std::string& a : args) cmd += " '" + a + "'";
  cmd += " < in.txt > out.txt 2> err.txt";
  if (std::system(cmd.c_str()) != 0) return "exit status";
  std::ifstream f(work.path + "/out.txt");
  return std::string((std::istreambuf_iterator<char>(f)), {});
}

// The fetch folder of a service with a user of its own: its state folder is a link to the
// private one, and peers name files either way; a link below the folder stays refused, and a
// missing file is the file error alone, as from the shell's own driver.
TEST(NetdDaemon, FetchFolderReachedThroughALink) {
  TempDir root;
  std::string priv = root.path + "/private/state";
  ASSERT_EQ(std::system(("mkdir -p '" + priv + "/fetch'").c_str()), 0);
  ASSERT_EQ(symlink("private/state", (root.path + "/state").c_str()), 0);
  ASSERT_EQ(symlink(root.path.c_str(), (priv + "/fetch/out").c_str()), 0);
  std::ofstream(priv + "/fetch/pic.jpg") << std::string(300, 'p');
  std::string linked = root.path + "/state/fetch";
  struct Case {
    std::string line;
    const char* result;
    bool error;  // an "$E" line comes with it
  } cases[] = {
      {"G" + linked + "/pic.jpg", "$R1 ", false},
      {"G" + priv + "/fetch/pic.jpg", "$R1 ", false},
      {"Gpic.jpg", "$R1 ", false},
      {"G" + linked + "/out/private/state/fetch/pic.jpg", "$R-5 ", true},
      {"G" + linked + "/../fetch/pic.jpg", "$R-5 ", true},
      {"G" + linked + "/missing.jpg", "$R-9 ", false},
  };
  Daemon d({"--fetch-dir", linked});
  ASSERT_GT(d.port, 0);
  std::string script;
  for (const Case& c : cases) {
    std::string got = tcp_batch(d, c.line + "\n.\n");
    EXPECT_EQ(count_of(got, c.result), 1u) << c.line << "\n" << got;
    EXPECT_EQ(got.find("$E") != std::string::npos, c.error) << c.line << "\n" << got;
    script += c.line + "\n.\n";
  }
  // The same through the script mode, one batch after the other.
  std::string out = stdio_run({"--fetch-dir", linked}, script);
  size_t at = 0;
  for (const Case& c : cases) {
    size_t end = out.find("\n$>\n", at);
    ASSERT_NE(end, std::string::npos) << out;
    std::string batch = out.substr(at, end - at);
    EXPECT_EQ(count_of(batch, c.result), 1u) << c.line << "\n" << batch;
    EXPECT_EQ(batch.find("$E") != std::string::npos, c.error) << c.line << "\n" << batch;
    at = end + 4;
  }
}

// A line too long to run is answered in its turn, after the lines before it, and ends its
// batch as a command the driver does not know does; at the end of the input too.
TEST(NetdDaemon, LongLinesAreAnsweredInTheirTurn) {
  std::string lines = "P1\nP" + std::string(300, ' ') + "7\nP2\n.\nP3\n.\n";
  const std::string answer = "$C1\n$E Line too long (>255)\n$R-99 0\n$>\n";
  Daemon d({});
  ASSERT_GT(d.port, 0);
  int s = d.connect();
  ASSERT_NE(s, TCP_NONE);
  hello_of(s);
  // The batch after it is sent once the first has ended: an error empties the command queue,
  // and with it any later batch sent ahead.
  size_t second = lines.find(".\n") + 2;
  send_all(s, lines.substr(0, second));
  std::string got = read_until(s, [](const std::string& g) { return has_line(g, "$>"); });
  send_all(s, lines.substr(second));
  got += read_until(s, [](const std::string& g) { return has_line(g, "$>"); });
  tcp_close(s);
  EXPECT_EQ(got, answer + "$C3\n$>\n");

  // The script mode prints the opening's lines first.
  const std::string opened = "$I Init 2 Interfaces OK\n";
  EXPECT_EQ(stdio_run({}, lines), opened + answer + "$C3\n$>\n");
  // The last line before the end of the input, with no end of batch after it.
  EXPECT_EQ(stdio_run({}, "P1\nP" + std::string(300, '0') + "\n"), opened + answer);
}

// A cancel draws two prompts even when nothing ran: the client drops the one after the first
// as the cancel's own, so with one alone it would drop the answer to its next batch.
TEST(NetdDaemon, ACancelAlwaysDrawsTwoPrompts) {
  Daemon d({});
  ASSERT_GT(d.port, 0);
  int s = d.connect();
  ASSERT_NE(s, TCP_NONE);
  hello_of(s);
  // Nothing running, and a command canceled while it runs.
  for (const char* before : {"", "B5 300\n.\n"}) {
    if (*before) {
      send_all(s, before);
      std::string started =
          read_until(s, [](const std::string& g) { return has_line(g, "$I <BEEP 0>"); });
      ASSERT_TRUE(has_line(started, "$I <BEEP 0>")) << started;
    }
    send_all(s, "\x1b");
    std::string got = read_until(
        s, [](const std::string& g) { return count_of(g, "$>") >= 2; }, 5000);
    EXPECT_EQ(count_of(got, "$>"), 2u) << before << "\n" << got;
    // And no more: the next batch's prompt is its own.
    send_all(s, ".\n");
    got = read_until(
        s, [](const std::string& g) { return has_line(g, "$>"); }, 5000);
    EXPECT_EQ(got, "$>\n") << before;
  }
  tcp_close(s);
}

}  // namespace
