#include <cstdlib>
#include <map>
#include <mutex>

#include "common/core/log.h"
#include "driver/link/dongle_transport.h"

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

struct Registered {
  std::string forms;
  DongleTransportFactory make;
};
std::map<std::string, Registered>& registered() {
  static std::map<std::string, Registered> r;
  return r;
}

// What QLX_DONGLES may say in this program, for the message about an unknown name.
std::string known_forms() {
  std::string forms = "ftdi";
  for (const auto& [name, r] : registered()) forms += ", " + r.forms;
  return forms;
}

// Called with the lock held.
std::unique_ptr<DongleTransport> from_environment() {
  const char* v = std::getenv("QLX_DONGLES");
  std::string spec = v ? v : "";
  if (spec.empty() || spec == "ftdi") return make_ftdi_transport();
  size_t colon = spec.find(':');
  std::string name = spec.substr(0, colon);
  auto it = registered().find(name);
  if (it == registered().end()) {
    log_printf("QLX_DONGLES=%s: unknown transport (%s)\n", spec.c_str(), known_forms().c_str());
    return std::make_unique<NoTransport>();
  }
  std::string error;
  auto t = it->second.make(colon == std::string::npos ? "" : spec.substr(colon + 1), error);
  if (t) return t;
  log_printf("QLX_DONGLES=%s: %s\n", spec.c_str(), error.c_str());
  return std::make_unique<NoTransport>();
}

}  // namespace

DongleTransport& dongle_transport() {
  std::lock_guard<std::mutex> g(lock());
  if (!current()) current() = from_environment();
  return *current();
}

void register_dongle_transport(const std::string& name, const std::string& forms,
                               DongleTransportFactory make) {
  std::lock_guard<std::mutex> g(lock());
  registered()[name] = Registered{forms, std::move(make)};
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
