#include "tools/qlx_ctl/list_fallback.h"

#include <cstdio>

#include "common/core/clock.h"

namespace qlx::ctl {

void ListFallback::beacons_asked(int64_t sent_ms) {
  asked_ms_ = sent_ms;
  next_ms_ = 0;
}

void ListFallback::tick(const Ctl& ctl, BeaconInbox& inbox, const std::string& iface,
                        int64_t now_ms) {
  if ((!polling_ && beacon_lines_ > 0) || now_ms < next_ms_) return;
  // In the program's time, as the driver's list and the loggers count it.
  next_ms_ = now_ms + int64_t(real_ms(double(LIST_POLL_MS)));
  std::vector<HeardDevice> list = request_device_list(ctl);
  // A "$Y" line that came while the list was asked for settles it.
  if (!polling_ && beacon_lines_ > 0) return;
  int64_t taken = utc_now_ms();
  std::vector<Beacon> changed = poller_.changes(list, taken);
  if (!polling_) {
    bool heard_since = false;
    for (const Beacon& b : changed)
      heard_since |= b.time_ms > asked_ms_ + int64_t(real_ms(double(LIST_NEW_CONTACT_MS)));
    if (!heard_since) return;
    polling_ = true;
    // Everything the list holds now, as the first beacons.
    poller_ = ListPoller();
    changed = poller_.changes(list, taken);
    // Also with -q (the watcher of several interfaces starts its children so): what the
    // watch can tell is less from now on (no beacon texts, no live values).
    std::fprintf(stderr,
                 "qlx_ctl: the driver of '%s' sends no beacon reports (an older one): polling its "
                 "device list every %lld s\n",
                 iface.c_str(), (long long)(LIST_POLL_MS / 1000));
  }
  for (const Beacon& b : changed) inbox.push({b, iface});
}

}  // namespace qlx::ctl
