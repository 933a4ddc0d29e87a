#pragma once
// A simulated world: its air, its dongles and the devices on the air, made from JSON.
//
//   { "seed": 1, "time_scale": 1.0,
//     "faults": { "frame_loss": 0.0, "lost_bytes": 0.0, "damaged_bytes": 0.0 },
//     "dongles": [ { "description": "Kestrion Dongle", "serial": 61441, "band": 433,
//                    "version": 50, "firmware": true, "never_ready": false,
//                    "ask_ack": false, "open_fails": false, "text": "", "boot_ms": 30,
//                    "noise_floor": 80, "busy_channels": [17, 64],
//                    "faults": { "lost_bytes": 0.0, "damaged_bytes": 0.0 } } ],
//     "devices": [ { "kind": "logger", ... } ] }
//
// Numbers may also be written as strings ("0xF001"). Each device entry is built by the
// factory registered for its "kind"; a kind nobody registered is an error.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/dongle/air.h"
#include "sim/dongle/sim_dongle.h"

namespace qlx::sim {

class World;

using DeviceFactory =
    std::function<std::unique_ptr<AirDevice>(const nlohmann::json& spec, World& world)>;
// Registers the factory of a device kind (at program start).
void register_device_kind(const std::string& kind, DeviceFactory f);
bool device_kind_known(const std::string& kind);

// The built-in world (what a first start without hardware shows). Others add their devices
// with extend_builtin_world, at program start.
nlohmann::json builtin_world_json();
void extend_builtin_world(std::function<void(nlohmann::json&)> add);

// Reads a number that may be given as a JSON number or a string ("0x1F", "31").
long long json_number(const nlohmann::json& j, const char* key, long long fallback);

class World {
 public:
  // Throws std::runtime_error with a readable message for a bad world.
  explicit World(const nlohmann::json& spec);
  ~World();
  static std::unique_ptr<World> from_file(const std::string& path, std::string& error);
  static std::unique_ptr<World> builtin();

  Air& air() { return air_; }
  int dongle_count() const { return int(dongles_.size()); }
  SimDongle& dongle(int i) { return *dongles_[i]; }
  // The scale the world asks for (1 = real time), 0 when it says nothing.
  double time_scale() const { return time_scale_; }
  const nlohmann::json& spec() const { return spec_; }

  void start() { air_.start(); }
  void stop() { air_.stop(); }

 private:
  nlohmann::json spec_;
  double time_scale_ = 0;
  Air air_;
  std::vector<std::unique_ptr<SimDongle>> dongles_;
};

}  // namespace qlx::sim
