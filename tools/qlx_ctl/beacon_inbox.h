#pragma once
// Where beacons wait for the watcher's loop: filled by the driver client's thread (one
// interface) or by the readers of the watchers of several interfaces.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "tools/qlx_ctl/beacon_report.h"

namespace qlx::ctl {

struct HeardBeacon {
  Beacon beacon;
  std::string interface;
};

class BeaconInbox {
 public:
  // Beyond this the oldest give way: a loop that stalls must not eat the memory.
  static constexpr size_t MAX = 100000;
  void push(HeardBeacon b);
  // Waits up to wait_ms for beacons (or a wake) and takes all that are there.
  std::vector<HeardBeacon> take(int wait_ms);
  void wake();
  uint64_t dropped() const { return dropped_; }

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  std::deque<HeardBeacon> q_;
  bool woken_ = false;
  uint64_t dropped_ = 0;
};

// UTC milliseconds of the PC clock.
int64_t utc_now_ms();

}  // namespace qlx::ctl
