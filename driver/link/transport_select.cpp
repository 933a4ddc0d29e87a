#include <cstdlib>
#include <mutex>

#include "common/core/clock.h"
#include "common/core/log.h"
#include "driver/link/dongle_transport.h"
#include "driver/link/sim_transport.h"

namespace qlx {
namespace {

// Stands in when QLX_DONGLES names nothing usable: no dongles, so the driver says so the
// usual way ("no interface") instead of failing somewhere deeper.
class NoTransport : public DongleTransport {
 public:
  int list(std::vector<std::string>& d) override {
    d.clear();
    return 0;
  }
  std::unique_ptr<DonglePort> open(const std::string&) override { return nullptr; }
  std::string name() const override { return "none"; }
};

std::mutex& lock() {
  static std::mutex m;
  return m;
}
std::unique_ptr<DongleTransport>& current() {
  static std::unique_ptr<DongleTransport> t;
  return t;
}

std::unique_ptr<DongleTransport> from_environment() {
  const char* v = std::getenv("QLX_DONGLES");
  std::string spec = v ? v : "";
  if (spec.empty() || spec == "ftdi") return make_ftdi_transport();
  if (spec == "sim" || spec.rfind("sim:", 0) == 0) {
    std::string error;
    auto t = make_sim_transport(spec.size() > 4 ? spec.substr(4) : "", error);
    if (t) {
      // An explicit QLX_TIME_SCALE (tests) wins over what the world asks for.
      if (t->world().time_scale() > 0 && !std::getenv("QLX_TIME_SCALE"))
        set_time_scale(t->world().time_scale());
      return t;
    }
    log_printf("QLX_DONGLES=%s: %s\n", spec.c_str(), error.c_str());
    return std::make_unique<NoTransport>();
  }
  log_printf("QLX_DONGLES=%s: unknown transport (ftdi, sim or sim:FILE.json)\n", spec.c_str());
  return std::make_unique<NoTransport>();
}

}  // namespace

DongleTransport& dongle_transport() {
  std::lock_guard<std::mutex> g(lock());
  if (!current()) current() = from_environment();
  return *current();
}

void set_dongle_transport(std::unique_ptr<DongleTransport> t) {
  std::unique_ptr<DongleTransport> old;
  {
    std::lock_guard<std::mutex> g(lock());
    old = std::move(current());
    current() = std::move(t);
  }
}

}  // namespace qlx
