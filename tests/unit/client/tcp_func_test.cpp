/*
 * Takes the TCP helpers through listen, connect, accept, send, receive and close on loopback
 * addresses, then checks what they return on failure and how an interface name with an IPv6 host
 * is parsed. Listening on port "0" lets the system choose a free port, which tcp_listen hands back
 * for the connect.
 */
#include "driver/client/tcp_func.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/client/iface_name.h"

using namespace qlx;

// Both address families through the same calls; a machine without IPv6 skips that row.
TEST(TcpFunc, LoopbackInBothFamilies) {
  for (const char* host : {"127.0.0.1", "::1", "localhost"}) {
    int port = 0;
    int ls = tcp_listen(host, "0", &port);
    if (ls == TCP_NONE && std::string(host) == "::1") continue;
    ASSERT_NE(ls, TCP_NONE) << host;
    ASSERT_GT(port, 0);
    int c = tcp_connect(host, std::to_string(port));
    ASSERT_NE(c, TCP_NONE) << host;
    int s = tcp_accept(ls, 1000);
    ASSERT_NE(s, TCP_NONE) << host;
    EXPECT_EQ(tcp_send(c, "ab\n", 3), 3);
    char buf[8] = {};
    ASSERT_EQ(tcp_readable(s, 1000), 1);
    EXPECT_EQ(tcp_recv(s, buf, sizeof buf), 3);
    // The three bytes have been read, so a poll without waiting finds nothing.
    EXPECT_EQ(tcp_readable(s, 0), 0);
    tcp_close(c);
    // The close reads as readable, then as 0 bytes.
    ASSERT_EQ(tcp_readable(s, 1000), 1);
    EXPECT_EQ(tcp_recv(s, buf, sizeof buf), 0);
    tcp_close(s);
    tcp_close(ls);
  }
}

TEST(TcpFunc, FailuresGiveNone) {
  int port = 0;
  // Opening and closing a listener yields a port number that was free a moment ago.
  int ls = tcp_listen("127.0.0.1", "0", &port);
  tcp_close(ls);
  EXPECT_EQ(tcp_connect("127.0.0.1", std::to_string(port)), TCP_NONE);  // nobody listens
  EXPECT_EQ(tcp_connect("127.0.0.1", "no-port"), TCP_NONE);  // the lookup fails
  EXPECT_EQ(tcp_send(TCP_NONE, "x", 1), -1);
  EXPECT_LT(tcp_readable(TCP_NONE, 0), 0);
}

TEST(TcpFunc, InterfaceNameWithIpv6Host) {
  // The first of the three colons ends the port; the other two belong to the host "::1".
  InterfaceName n = parse_interface_name("Box (TCP:5000:::1)");
  EXPECT_EQ(n.kind, InterfaceName::Tcp);
  EXPECT_EQ(n.port, 5000);
  EXPECT_EQ(n.host, "::1");
}
