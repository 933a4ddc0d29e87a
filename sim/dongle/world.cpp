/*
 * Builds a simulated radio world from a JSON description: the air, its dongles and the devices on
 * it. Device kinds are looked up by name in a process-wide registry, so a kind has to be
 * registered before a world that names it is constructed. The built-in world is itself such a
 * description, which registered extensions can add to. Errors found while building are thrown, and
 * from_file turns them into an error text.
 */
#include "sim/dongle/world.h"

#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>

namespace qlx::sim {
namespace {

// Statics inside functions are built on first use, so a registration during static initialisation
// works whatever order the source files are initialised in.
std::mutex& registry_lock() {
  static std::mutex m;
  return m;
}
std::map<std::string, DeviceFactory>& kinds() {
  static std::map<std::string, DeviceFactory> k;
  return k;
}
std::vector<std::function<void(nlohmann::json&)>>& extensions() {
  static std::vector<std::function<void(nlohmann::json&)>> e;
  return e;
}

DongleConfig dongle_config(const nlohmann::json& j, const nlohmann::json& faults, int index) {
  DongleConfig c;
  c.description = j.value("description", c.description);
  // Without a serial, dongle 1 gets 0xF002. The mask keeps 24 bits, as the dongle's messages carry
  // three serial bytes.
  c.serial = uint32_t(json_number(j, "serial", 0xF001 + index)) & 0xFFFFFF;
  c.band_mhz = int(json_number(j, "band", 433));
  if (c.band_mhz != 433 && c.band_mhz != 905)
    throw std::runtime_error("dongle " + std::to_string(index) + ": band must be 433 or 905");
  c.version = uint8_t(json_number(j, "version", 0x32));
  c.firmware = j.value("firmware", true);
  c.never_ready = j.value("never_ready", false);
  c.ask_ack = j.value("ask_ack", false);
  c.open_fails = j.value("open_fails", false);
  c.boot_ms = int(json_number(j, "boot_ms", c.boot_ms));
  c.boot_text = j.value("text", std::string());
  c.noise_floor = int(json_number(j, "noise_floor", c.noise_floor));
  if (j.contains("busy_channels")) c.busy_channels = j["busy_channels"].get<std::vector<int>>();
  c.lost_bytes = faults.value("lost_bytes", 0.0);
  c.damaged_bytes = faults.value("damaged_bytes", 0.0);
  // A dongle's own fault rates override the world's, one by one.
  if (j.contains("faults")) {
    c.lost_bytes = j["faults"].value("lost_bytes", c.lost_bytes);
    c.damaged_bytes = j["faults"].value("damaged_bytes", c.damaged_bytes);
  }
  return c;
}

}  // namespace

// A missing key gives the fallback, while a value that is no number throws. Strings are read with
// base 0, so "0x32" gives 50 and "010" gives 8; "12ab" throws because only 2 of its 4 characters
// were used.
long long json_number(const nlohmann::json& j, const char* key, long long fallback) {
  if (!j.is_object() || !j.contains(key)) return fallback;
  const auto& v = j[key];
  if (v.is_number()) return v.get<long long>();
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    size_t used = 0;
    long long r = 0;
    try {
      r = std::stoll(s, &used, 0);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used == 0 || used != s.size())
      throw std::runtime_error(std::string("\"") + key + "\": not a number: " + s);
    return r;
  }
  throw std::runtime_error(std::string("\"") + key + "\": not a number");
}

void register_device_kind(const std::string& kind, DeviceFactory f) {
  std::lock_guard<std::mutex> g(registry_lock());
  kinds()[kind] = std::move(f);
}

bool device_kind_known(const std::string& kind) {
  std::lock_guard<std::mutex> g(registry_lock());
  return kinds().count(kind) > 0;
}

void extend_builtin_world(std::function<void(nlohmann::json&)> add) {
  std::lock_guard<std::mutex> g(registry_lock());
  extensions().push_back(std::move(add));
}

nlohmann::json builtin_world_json() {
  // Two dongles on the 433 MHz band, as a first start without hardware shows them; the
  // devices come from the kinds that extend this world.
  nlohmann::json w = {
      {"seed", 1998},
      {"time_scale", 1.0},
      {"faults", {{"frame_loss", 0.0}, {"lost_bytes", 0.0}, {"damaged_bytes", 0.0}}},
      {"dongles",
       {{{"description", "Kestrion Dongle"},
         {"serial", 0x00F001},
         {"band", 433},
         {"version", 0x32}},
        {{"description", "Kestrion Dongle"},
         {"serial", 0x00F002},
         {"band", 433},
         {"version", 0x32},
         {"busy_channels", {20, 21, 22, 90}}}}},
      {"devices", nlohmann::json::array()}};
  // Copied so that the extensions run without the lock; one that registers a kind would otherwise
  // lock a mutex its own thread already holds.
  std::vector<std::function<void(nlohmann::json&)>> ext;
  {
    std::lock_guard<std::mutex> g(registry_lock());
    ext = extensions();
  }
  for (auto& e : ext) e(w);
  return w;
}

// Dongles are made before devices, and a dongle's position in the list is its index. The air is
// not started here. json_number takes a non-object too, so the seed initialiser gets through to
// the type check in the body.
World::World(const nlohmann::json& spec)
    : spec_(spec), air_(uint32_t(json_number(spec, "seed", 1))) {
  if (!spec.is_object()) throw std::runtime_error("a world is a JSON object");
  time_scale_ = spec.value("time_scale", 0.0);
  nlohmann::json faults = spec.value("faults", nlohmann::json::object());
  air_.frame_loss = faults.value("frame_loss", 0.0);
  const nlohmann::json dongles = spec.value("dongles", nlohmann::json::array());
  if (!dongles.is_array() || dongles.size() > 16)
    throw std::runtime_error("\"dongles\" must be a list of at most 16");
  for (size_t i = 0; i < dongles.size(); ++i)
    dongles_.push_back(
        std::make_unique<SimDongle>(air_, int(i), dongle_config(dongles[i], faults, int(i))));
  const nlohmann::json devices = spec.value("devices", nlohmann::json::array());
  for (size_t i = 0; i < devices.size(); ++i) {
    std::string kind = devices[i].value("kind", std::string());
    DeviceFactory f;
    {
      // The factory is copied under the lock and called outside it, so it can use the registry
      // itself.
      std::lock_guard<std::mutex> g(registry_lock());
      auto it = kinds().find(kind);
      if (it != kinds().end()) f = it->second;
    }
    if (!f)
      throw std::runtime_error("device " + std::to_string(i) + ": unknown kind \"" + kind + "\"");
    air_.add_device(f(devices[i], *this));
  }
}

World::~World() {
  // The air's thread calls dongles and devices through pointers, so it has to end before the
  // members are destroyed.
  air_.stop();
}

// Returns null and sets error when the file cannot be opened, parsed or made into a world; on
// success error is left untouched.
std::unique_ptr<World> World::from_file(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot open " + path;
    return nullptr;
  }
  try {
    nlohmann::json j = nlohmann::json::parse(in);
    return std::make_unique<World>(j);
  } catch (const std::exception& e) {
    error = path + ": " + e.what();
    return nullptr;
  }
}

std::unique_ptr<World> World::builtin() {
  return std::make_unique<World>(builtin_world_json());
}

}  // namespace qlx::sim
