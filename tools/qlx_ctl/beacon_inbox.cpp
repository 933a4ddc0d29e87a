/*
 * Hands beacons from the threads that hear them to the loop that takes them, through one locked
 * queue. When it is full, push drops the oldest and counts it. take empties the queue in one go,
 * or returns nothing after its wait. wake sets a flag under the same lock, so a wake before take
 * is not lost.
 */
#include "tools/qlx_ctl/beacon_inbox.h"

#include <chrono>

namespace qlx::ctl {

void BeaconInbox::push(HeardBeacon b) {
  {
    std::lock_guard<std::mutex> g(lock_);
    if (q_.size() >= MAX) {
      q_.pop_front();
      dropped_++;
    }
    q_.push_back(std::move(b));
  }
  cv_.notify_one();
}

std::vector<HeardBeacon> BeaconInbox::take(int wait_ms) {
  std::unique_lock<std::mutex> g(lock_);
  cv_.wait_for(g, std::chrono::milliseconds(wait_ms), [this] { return !q_.empty() || woken_; });
  woken_ = false;
  std::vector<HeardBeacon> out(std::make_move_iterator(q_.begin()),
                               std::make_move_iterator(q_.end()));
  q_.clear();
  return out;
}

void BeaconInbox::wake() {
  {
    std::lock_guard<std::mutex> g(lock_);
    woken_ = true;
  }
  cv_.notify_one();
}

int64_t utc_now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace qlx::ctl
