/*
 * Checks how an interface text is parsed into kind, port and host, and how the same text is turned
 * into a prefix.
 */
#include "driver/client/iface_name.h"

#include <gtest/gtest.h>

using namespace qlx;

// Ports 1 to 65535 are valid: 65535 gives Tcp, while 0, 65536 and 70000 give None.
TEST(InterfaceName, Forms) {
  struct Case {
    const char* text;
    InterfaceName::Kind kind;
    int port;
    const char* host;
    const char* prefix;
  } cases[] = {
      {"(PC local)", InterfaceName::Local, 0, "", "_PC_local_"},
      {"GW (TCP:5000:10.0.0.2)", InterfaceName::Tcp, 5000, "10.0.0.2", "GW_5000_10.0.0.2_"},
      {"5000:hostA", InterfaceName::Tcp, 5000, "hostA", "5000_hostA"},
      {"Lab (TCP:65535:h)", InterfaceName::Tcp, 65535, "h", "Lab_65535_h_"},
      {"Lab (TCP:0:h)", InterfaceName::None, 0, "", "Lab__TCP_0_h_"},
      {"Lab (TCP:65536:h)", InterfaceName::None, 0, "", "Lab__TCP_65536_h_"},
      {"0:hostA", InterfaceName::None, 0, "", "0_hostA"},
      {"70000:hostA", InterfaceName::None, 0, "", "70000_hostA"},
      {"(none)", InterfaceName::None, 0, "", "_none_"},
      {"", InterfaceName::None, 0, "", ""},
  };
  for (const Case& c : cases) {
    InterfaceName n = parse_interface_name(c.text);
    EXPECT_EQ(n.kind, c.kind) << c.text;
    // Port and host are compared for Tcp rows only; elsewhere the table's values are fillers.
    if (c.kind == InterfaceName::Tcp) {
      EXPECT_EQ(n.port, c.port) << c.text;
      EXPECT_EQ(n.host, c.host) << c.text;
    }
    // Refused texts get a prefix too: in "Lab (TCP:0:h)" each space, bracket and colon becomes one
    // underscore, giving "Lab__TCP_0_h_".
    EXPECT_EQ(interface_prefix(c.text), c.prefix) << c.text;
  }
}
