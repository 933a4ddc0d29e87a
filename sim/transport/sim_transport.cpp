/*
 * Presents the dongles of a simulated world as ports the driver can list, open and use.
 * SimTransport owns the world and runs it from construction to destruction, and each SimPort only
 * borrows one dongle from it, so ports must be gone first. Opening marks the dongle as taken until
 * its port closes. The functions at the end build a transport from a world file, apply the world's
 * settings to the program and register the whole under a name.
 */
#include "sim/transport/sim_transport.h"

#include <cstdlib>

#include "common/core/clock.h"
#include "driver/radio/device_list.h"

namespace qlx {
namespace {

class SimPort : public DonglePort {
 public:
  explicit SimPort(sim::SimDongle& d) : d_(d) {}
  ~SimPort() override { close(); }

  int set_reset_line(bool on) override {
    return call([&] { d_.set_reset_line(on); });
  }
  int release_second_line() override {
    return call([] {});
  }
  int set_baud_rate(int baud) override {
    // Any rate but 460800 is refused, even on an open port; the other line settings without a
    // simulated effect just succeed while the dongle is plugged in.
    return baud == 460800 ? call([] {}) : -1;
  }
  int set_8n1() override {
    return call([] {});
  }
  int set_timeouts(int, int) override {
    return call([] {});
  }
  int set_flow_rts_cts(bool) override {
    return call([] {});
  }
  int set_latency(int) override {
    return call([] {});
  }
  int read(uint8_t* buf, int max, int timeout_ms) override {
    // Checks only open_, leaving an unplugged dongle to host_read, unlike write, which fails at
    // once.
    return open_ ? d_.host_read(buf, max, timeout_ms) : -1;
  }
  int write(const uint8_t* buf, int n) override {
    if (!open_ || !d_.plugged()) return -1;
    d_.host_write(buf, n);
    return n;
  }
  int purge() override {
    return call([&] { d_.host_purge(); });
  }
  void interrupt() override { d_.host_interrupt(); }
  int close() override {
    // Makes a second close harmless, as the destructor calls close again after an explicit one. An
    // unplugged dongle is closed too, or open() would go on skipping it as in use.
    if (!open_) return 0;
    open_ = false;
    d_.close();
    return 0;
  }

 private:
  template <typename Fn>
  int call(Fn fn) {
    if (!open_ || !d_.plugged()) return -1;
    fn();
    return 0;
  }
  sim::SimDongle& d_;
  // Starts true because SimTransport::open has already opened the dongle when it creates the port.
  bool open_ = true;
};

}  // namespace

SimTransport::SimTransport(std::unique_ptr<sim::World> world) : world_(std::move(world)) {
  world_->start();
}

SimTransport::~SimTransport() {
  world_->stop();
}

int SimTransport::list(std::vector<std::string>& out) {
  out.clear();
  for (int i = 0; i < world_->dongle_count(); ++i)
    if (world_->dongle(i).plugged()) out.push_back(world_->dongle(i).config().description);
  return int(out.size());
}

std::unique_ptr<DonglePort> SimTransport::open(const std::string& description) {
  for (int i = 0; i < world_->dongle_count(); ++i) {
    sim::SimDongle& d = world_->dongle(i);
    // Skipping open dongles lets two with the same description be opened one after the other.
    if (d.config().description != description || !d.plugged() || d.is_open()) continue;
    // A dongle that fails to open is still "taken": the library reports the failure for the
    // device it picked, it does not go on to the next one.
    if (!d.open()) return nullptr;
    return std::make_unique<SimPort>(d);
  }
  return nullptr;
}

std::unique_ptr<SimTransport> make_sim_transport(const std::string& world_file,
                                                 std::string& error) {
  std::unique_ptr<sim::World> w;
  if (world_file.empty())
    w = sim::World::builtin();
  else
    w = sim::World::from_file(world_file, error);
  if (!w) return nullptr;
  return std::make_unique<SimTransport>(std::move(w));
}

std::unique_ptr<SimTransport> start_sim_dongles(const std::string& world_file, std::string& error) {
  auto t = make_sim_transport(world_file, error);
  // The variable's mere presence, even with an empty value, keeps the world's scale from being
  // applied.
  if (t && t->world().time_scale() > 0 && !std::getenv("QLX_TIME_SCALE"))
    set_time_scale(t->world().time_scale());
  // "driver_beacon_reports": false makes the driver one of before beacon reports.
  if (t) {
    const nlohmann::json& spec = t->world().spec();
    auto known = spec.find("driver_beacon_reports");
    // A missing or non-boolean entry counts as true. The value is set in either case, so an
    // earlier world's false does not linger.
    device_list().set_beacon_reports_known(known == spec.end() || !known->is_boolean() ||
                                           known->get<bool>());
  }
  return t;
}

void register_sim_transport() {
  register_dongle_transport(
      "sim", "sim or sim:FILE.json",
      [](const std::string& world_file, std::string& error) -> std::unique_ptr<DongleTransport> {
        return start_sim_dongles(world_file, error);
      });
}

}  // namespace qlx
