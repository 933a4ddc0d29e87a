// The daemon started before its dongle: it says why none is open and opens it once it is
// plugged in.
#include "tools/qlx_netd/dongle_watch.h"

#include "driver/link/dongle_link.h"
#include "tests/integration/driver/sim_driver_fixture.h"

namespace qlx::test {
namespace {

// Simulated dongles that can be unplugged, or seen without permission to read them.
class PluggableTransport : public DongleTransport {
 public:
  explicit PluggableTransport(std::unique_ptr<SimTransport> sim) : sim_(std::move(sim)) {}
  int list(std::vector<std::string>& out) override {
    out.clear();
    return plugged ? sim_->list(out) : 0;
  }
  std::unique_ptr<DonglePort> open(const std::string& d) override {
    return plugged ? sim_->open(d) : nullptr;
  }
  std::string name() const override { return "pluggable"; }
  int inaccessible() const override { return forbidden; }

  bool plugged = false;
  int forbidden = 0;

 private:
  std::unique_ptr<SimTransport> sim_;
};

class DongleWatchTest : public SimDriverTest {
 protected:
  PluggableTransport& install() {
    auto sim =
        std::make_unique<SimTransport>(std::make_unique<sim::World>(world_json({dongle_json()})));
    auto t = std::make_unique<PluggableTransport>(std::move(sim));
    PluggableTransport& ref = *t;
    set_dongle_transport(std::move(t));
    return ref;
  }
};

TEST_F(DongleWatchTest, OpensTheDongleOncePluggedIn) {
  PluggableTransport& t = install();
  ASSERT_EQ(driver_open(), -1);
  DongleWatch watch(-1, 0);
  EXPECT_EQ(watch.poll(), 0);  // still nothing there
  t.plugged = true;
  EXPECT_EQ(watch.poll(), 1);
  EXPECT_EQ(driver_state().interface_count, 1);
  EXPECT_EQ(watch.poll(), 0);  // open: nothing more to do
}

TEST_F(DongleWatchTest, ReasonsForNoDongle) {
  PluggableTransport& t = install();
  DongleCensus c = dongle_census();
  EXPECT_EQ(c.dongles, 0);
  EXPECT_STREQ(no_dongle_reason(c.dongles, c.inaccessible, c.failed), "no dongle is plugged in");
  t.forbidden = 1;
  c = dongle_census();
  EXPECT_NE(
      std::string(no_dongle_reason(c.dongles, c.inaccessible, c.failed)).find("no permission"),
      std::string::npos);
  t.plugged = true;
  t.forbidden = 0;
  c = dongle_census();
  EXPECT_EQ(c.dongles, 1);
  EXPECT_STREQ(no_dongle_reason(0, 0, true), "the USB devices cannot be listed");
}

}  // namespace
}  // namespace qlx::test
