#include "tools/qlx_ctl/list_poller.h"

namespace qlx::ctl {

std::vector<Beacon> ListPoller::changes(const std::vector<HeardDevice>& list, int64_t now_ms) {
  std::vector<Beacon> out;
  for (const HeardDevice& d : list) {
    int64_t heard = now_ms - int64_t(d.age) * 1000;
    auto [it, fresh] = seen_.try_emplace(d.serial);
    Seen& s = it->second;
    bool again = heard - s.heard_ms >= LIST_NEW_CONTACT_MS;
    if (!fresh && !again && d.signal == s.signal && d.status == s.status) continue;
    // A moved signal or status without a new contact keeps the time of the last one.
    if (fresh || again) s.heard_ms = heard;
    s.signal = d.signal;
    s.status = d.status;
    Beacon b;
    b.serial = d.serial;
    b.net = d.net;
    b.dongle = d.dongle;
    b.signal = d.signal;
    b.status = d.status;
    b.command = 0xF5;
    b.time_ms = s.heard_ms;
    out.push_back(b);
  }
  return out;
}

}  // namespace qlx::ctl
