#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "driver/link/dongle_transport.h"

namespace qlx {
namespace {

// A transport a program registered; remembers the argument it was made with.
class NamedTransport : public DongleTransport {
 public:
  explicit NamedTransport(std::string argument) : argument_(std::move(argument)) {}
  int list(std::vector<std::string>& d) override {
    d.assign(1, "Named " + argument_);
    return 1;
  }
  std::unique_ptr<DonglePort> open(const std::string&) override { return nullptr; }
  std::string name() const override { return "named"; }

 private:
  std::string argument_;
};

// What QLX_DONGLES gives: the transport's name and, for the registered one, its dongle list.
TEST(TransportSelect, NamesOnlyRegisteredTransports) {
  register_dongle_transport(
      "named", "named or named:ARGUMENT",
      [](const std::string& argument, std::string& error) -> std::unique_ptr<DongleTransport> {
        if (argument == "bad") {
          error = "bad argument";
          return nullptr;
        }
        return std::make_unique<NamedTransport>(argument);
      });
  struct Case {
    const char* setting;
    const char* name;
    const char* dongle;  // first listed dongle, or nullptr for none
  };
  const Case cases[] = {
      {"", "ftdi", nullptr},
      {"ftdi", "ftdi", nullptr},
      {"named", "named", "Named "},
      {"named:world.json", "named", "Named world.json"},
      {"named:a:b", "named", "Named a:b"},
      // A factory that refuses, and a name nobody registered (as "sim" in a program
      // without simulated dongles): no dongles rather than a failure deeper down.
      {"named:bad", "none", nullptr},
      {"sim", "none", nullptr},
      {"namedx", "none", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    ::setenv("QLX_DONGLES", c.setting, 1);
    set_dongle_transport(nullptr);
    DongleTransport& t = dongle_transport();
    EXPECT_EQ(t.name(), c.name);
    if (c.dongle) {
      std::vector<std::string> d;
      ASSERT_EQ(t.list(d), 1);
      EXPECT_EQ(d[0], c.dongle);
    }
  }
  ::unsetenv("QLX_DONGLES");
  set_dongle_transport(nullptr);
}

}  // namespace
}  // namespace qlx
