#pragma once
// Simulated dongles as a transport: the driver talks to the dongle firmware of a simulated
// world through the same bytes, frames and CRCs as to a real dongle. It stands apart from
// both, so the driver does not need the simulator: the programs that offer simulated
// dongles register it.
#include <memory>
#include <string>

#include "driver/link/dongle_transport.h"
#include "sim/dongle/world.h"

namespace qlx {

class SimTransport : public DongleTransport {
 public:
  // Takes the world and starts it; the destructor stops it (no port may be open by then).
  explicit SimTransport(std::unique_ptr<sim::World> world);
  ~SimTransport() override;

  sim::World& world() { return *world_; }

  int list(std::vector<std::string>& descriptions) override;
  std::unique_ptr<DonglePort> open(const std::string& description) override;
  std::string name() const override { return "sim"; }

 private:
  std::unique_ptr<sim::World> world_;
};

// The built-in world (empty file) or a world file; nullptr with error set when it is bad.
std::unique_ptr<SimTransport> make_sim_transport(const std::string& world_file, std::string& error);
// The same for a program's simulated dongles: the world's time scale applies, unless an
// explicit QLX_TIME_SCALE (tests) says otherwise.
std::unique_ptr<SimTransport> start_sim_dongles(const std::string& world_file, std::string& error);

// Lets QLX_DONGLES=sim (the built-in world) and sim:FILE.json choose simulated dongles in
// this program; at program start, beside the simulated loggers' registration.
void register_sim_transport();

}  // namespace qlx
