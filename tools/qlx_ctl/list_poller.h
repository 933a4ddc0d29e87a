#pragma once
// The watch on a driver without beacon reports (an older one takes `h 3` for a plain list
// request): the device list is asked for again and again, and each change of a device's last
// contact or signal becomes a beacon, with the time the list says it was heard.
#include <cstdint>
#include <map>
#include <vector>

#include "tools/qlx_ctl/beacon_report.h"
#include "tools/qlx_ctl/heard_devices.h"

namespace qlx::ctl {

class ListPoller {
 public:
  // The beacons the list stands for since the last poll: a device seen the first time, one
  // heard again since, one whose signal moved. now_ms: UTC when the list was taken.
  std::vector<Beacon> changes(const std::vector<HeardDevice>& list, int64_t now_ms);

 private:
  struct Seen {
    int64_t heard_ms = 0;
    int signal = 0;
    int status = 0;
  };
  std::map<uint32_t, Seen> seen_;
};

// How often the list is asked for, and how much later a device's last contact must seem to be
// a new one: the list counts in whole seconds, so one contact looks up to a second apart.
constexpr int64_t LIST_POLL_MS = 2000;
constexpr int64_t LIST_NEW_CONTACT_MS = 1500;

}  // namespace qlx::ctl
