// How the daemon splits what a client sends into command lines, binary command frames and
// cancels.
#include "tools/qlx_netd/tcp_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qlx {
namespace {

struct Split {
  std::vector<std::string> commands;
  int cancels = 0;
  int overflows = 0;
};

Split split(const std::string& bytes) {
  TcpSession s(-1);
  Split out;
  for (unsigned char b : bytes) {
    switch (s.feed(b)) {
      case TcpSession::Command:
        out.commands.emplace_back(reinterpret_cast<const char*>(s.cmd()), size_t(s.cmd_length()));
        break;
      case TcpSession::Cancel:
        ++out.cancels;
        break;
      case TcpSession::Overflow:
        ++out.overflows;
        break;
      case TcpSession::None:
        break;
    }
  }
  return out;
}

// '*', type, 4 + n, address, n data bytes.
std::string frame(char type, int n) {
  std::string f = {'*', type, char(4 + n), 0, 0, 0x10, 0};
  for (int i = 0; i < n; ++i) f.push_back(char(i == 0 ? '\n' : 27));
  return f;
}

TEST(NetdSplitter, LinesFramesAndCancels) {
  Split a = split("s17 $1 $A101\r\ni\n.\n");
  EXPECT_EQ(a.commands, (std::vector<std::string>{"s17 $1 $A101", "i", "."}));

  // Frame lengths whose length byte reads as a line feed (n = 6) or an escape (n = 23), and
  // data holding both: each frame stays whole and nothing is cancelled.
  for (int n : {1, 6, 23, 128}) {
    Split f = split(frame('P', n) + ".\n");
    ASSERT_EQ(f.commands.size(), 2u) << n;
    EXPECT_EQ(f.commands[0], frame('P', n)) << n;
    EXPECT_EQ(f.commands[1], ".");
    EXPECT_EQ(f.cancels, 0) << n;
  }

  Split c = split(std::string("u -2\n") + char(27));
  EXPECT_EQ(c.cancels, 1);
  EXPECT_EQ(split(std::string(300, 'a') + "\nI\n").overflows, 1);
  // The longest line, ended either way, is a line; one byte more is too long.
  for (const char* end : {"\n", "\r\n"}) {
    Split longest = split(std::string(255, 'a') + end);
    EXPECT_EQ(longest.overflows, 0);
    EXPECT_EQ(longest.commands, (std::vector<std::string>{std::string(255, 'a')}));
    EXPECT_EQ(split(std::string(256, 'a') + end).overflows, 1);
  }
}

}  // namespace
}  // namespace qlx
