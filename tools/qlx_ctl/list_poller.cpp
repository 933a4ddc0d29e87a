#include "tools/qlx_ctl/list_poller.h"

#include "common/core/clock.h"

namespace qlx::ctl {

std::vector<Beacon> ListPoller::changes(const std::vector<HeardDevice>& list, int64_t now_ms) {
  std::vector<Beacon> out;
  // The list counts in the program's seconds (a test's sped-up clock).
  const int64_t new_contact = int64_t(real_ms(double(LIST_NEW_CONTACT_MS)));
  for (const HeardDevice& d : list) {
    int64_t heard = now_ms - int64_t(real_ms(double(d.age) * 1000));
    auto [it, fresh] = seen_.try_emplace(d.serial);
    Seen& s = it->second;
    bool again = heard - s.heard_ms >= new_contact;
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
