/*
 * Fetches the driver's device list by sending the command `h`, waiting for the batch to end and
 * copying the mirrored entries under their lock. request_device_list is the core: find_device
 * repeats it until a serial appears or the time is up, and listen_for idles first and then asks
 * once. The waits keep passing report lines on and watch for a stop request. The two text helpers
 * at the end format a device for output.
 */
#include "tools/qlx_ctl/heard_devices.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "common/core/clock.h"
#include "common/core/config.h"
#include "driver/client/client_api.h"
#include "driver/client/device_flags.h"
#include "tools/qlx_ctl/ctl_side.h"
#include "tools/qlx_ctl/stop_request.h"
#include "workflows/name_cache.h"

namespace qlx::ctl {
namespace {

constexpr uint64_t LIST_BATCH_MS = 12000;  // the driver's own limit for `h` is 10 s
constexpr uint64_t POLL_MS = 2000;

// Sleeps in 5 ms steps rather than in one go, so reports keep flowing and a stop request ends the
// wait early.
void idle_ms(const Ctl& ctl, uint64_t ms) {
  uint64_t end = tick_ms() + ms;
  while (tick_ms() < end && !stop_requested()) {
    pump_reports(ctl.opt.quiet);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

// A stop request sends one cancel, but the loop still waits for the batch to end. True therefore
// also covers a cancelled batch, and callers that care must check stop_requested themselves.
bool wait_batch(const Ctl& ctl, uint64_t limit_ms) {
  uint64_t end = tick_ms() + limit_ms;
  bool cancel_sent = false;
  while (client().link.link_status == 1) {
    pump_reports(ctl.opt.quiet);
    if (stop_requested() && !cancel_sent) {
      cancel_sent = true;
      drv_cancel();
    }
    if (tick_ms() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Picks up lines that arrived between the last pump and the end of the batch.
  pump_reports(ctl.opt.quiet);
  return true;
}

std::vector<HeardDevice> request_device_list(const Ctl& ctl) {
  ClientState& cs = client();
  std::vector<HeardDevice> out;
  if (!wait_batch(ctl, LIST_BATCH_MS) || stop_requested()) return out;
  // Cleared before the command goes out, so that what is set afterwards belongs to this request.
  cs.devices.list_complete = false;
  cs.devices.list_changed = 0;
  drv_command("h");
  if (!wait_batch(ctl, LIST_BATCH_MS)) return out;
  {
    DeviceMirror& m = cs.devices;
    std::lock_guard<std::mutex> g(m.lock);
    // The reported count is capped at the size of the entry array.
    int n = std::min<int>(m.listed_count, LISTED_MAX);
    for (int i = 0; i < n; i++) {
      const ListedDevice& e = m.entries[i];
      if (e.serial == 0) continue;
      HeardDevice d;
      d.net = e.net;
      d.serial = e.serial & 0xFFFFFF;
      d.signal = e.best_signal;
      d.age = e.age;
      d.status = e.hello_status;
      d.dongle = std::max<int>(0, e.best_interface);
      out.push_back(d);
    }
  }
  // Names are read after the lock is released, so file access does not hold up whoever fills the
  // mirror.
  for (HeardDevice& d : out)
    d.name = cache_read_name(config().cache_folder(), d.serial).value_or("");
  std::sort(out.begin(), out.end(),
            [](const HeardDevice& a, const HeardDevice& b) { return a.serial < b.serial; });
  return out;
}

std::optional<HeardDevice> find_device(const Ctl& ctl, uint32_t serial, uint64_t wait_ms) {
  uint64_t end = tick_ms() + wait_ms;
  for (;;) {
    for (const HeardDevice& d : request_device_list(ctl))
      if (d.serial == serial) return d;
    // Gives up once another pause would pass the end, yet asks at least once. With instant
    // answers, a wait of 5000 ms asks at 0, 2000 and 4000 ms.
    if (tick_ms() + POLL_MS > end || stop_requested()) return std::nullopt;
    idle_ms(ctl, POLL_MS);
  }
}

std::vector<HeardDevice> listen_for(const Ctl& ctl, uint64_t wait_ms) {
  idle_ms(ctl, wait_ms);
  return request_device_list(ctl);
}

std::string device_text(int net, uint32_t serial) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02X:%06X", unsigned(net & 0xFF), serial & 0xFFFFFFu);
  return buf;
}

nlohmann::json device_json(const HeardDevice& d) {
  char net[8], sno[8];
  std::snprintf(net, sizeof net, "%02X", unsigned(d.net & 0xFF));
  std::snprintf(sno, sizeof sno, "%06X", d.serial & 0xFFFFFFu);
  std::string flags = device_flags_text(uint8_t(d.status));
  if (!flags.empty() && flags[0] == ' ') flags.erase(0, 1);
  return {{"device", device_text(d.net, d.serial)},
          {"net", net},
          {"serial", sno},
          {"signal", d.signal},
          {"age", d.age},
          {"status", d.status},
          {"state", flags},
          {"name", d.name}};
}

}  // namespace qlx::ctl
