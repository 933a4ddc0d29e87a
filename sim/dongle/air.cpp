/*
 * Runs timed functions and a regular device tick on one thread, and models the shared radio
 * channel on top of them. A transmission reserves the channel through air_slot, draws the loss for
 * each receiver in reach and queues a delivery for the end of its air time. A delivery may
 * transmit again, which queues further jobs. The queue lock is released around each job and tick,
 * so both can call schedule.
 */
#include "sim/dongle/air.h"

#include <chrono>

#include "common/core/clock.h"

namespace qlx::sim {

Air::Air(uint32_t seed) : rng_(seed) {}

Air::~Air() {
  stop();
}

uint64_t Air::now() const {
  return tick_ms();
}

void Air::schedule(uint64_t delay_ms, std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> g(m_);
    // The key is due time, then order of scheduling, so jobs due in the same millisecond run first
    // come, first served.
    jobs_.emplace(std::make_pair(tick_ms() + delay_ms, next_order_++), std::move(fn));
  }
  cv_.notify_one();
}

void Air::call(const std::function<void()>& fn) {
  // Waiting on the air's own thread would block the loop that has to run fn, and without a running
  // loop nobody would run it, so both cases call fn directly.
  if (std::this_thread::get_id() == thread_id_.load() || !running_) {
    fn();
    return;
  }
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  schedule(0, [&] {
    fn();
    std::lock_guard<std::mutex> g(m);
    done = true;
    cv.notify_one();
  });
  std::unique_lock<std::mutex> l(m);
  cv.wait(l, [&] { return done; });
}

// Returns when the frame ends, not when it starts. With quiet air at 1000, 20 bytes take 6 ms
// after the 3 ms turnaround and end at 1009; a second such frame asked for at 1000 ends at 1018.
uint64_t Air::air_slot(int n) {
  uint64_t t = now();
  uint64_t start = busy_until_ > t ? busy_until_ : t;
  start += TURNAROUND_MS;
  busy_until_ = start + uint64_t(air_ms(n));
  return busy_until_;
}

void Air::transmit(AirDevice& from, std::vector<uint8_t> frame) {
  uint64_t end = air_slot(int(frame.size()));
  std::uniform_real_distribution<double> u(0, 1);
  for (auto& [dongle, listener] : listeners_) {
    int signal = from.signal_to(dongle);
    if (signal <= 0 || u(rng_) < frame_loss) continue;
    // A little fading, so the signal values move like real ones.
    std::uniform_int_distribution<int> fade(-3, 3);
    int s = signal + fade(rng_);
    s = s < 1 ? 1 : s > 255 ? 255 : s;
    AirListener* l = listener;
    uint64_t delay = end > now() ? end - now() : 0;
    schedule(delay, [l, frame, s] { l->on_air_frame(frame, s); });
  }
}

uint64_t Air::transmit_from_dongle(int dongle, std::vector<uint8_t> frame, bool wake) {
  uint64_t end = air_slot(int(frame.size()));
  if (wake) busy_until_ = end = end + uint64_t(wake_preamble_ms);
  std::uniform_real_distribution<double> u(0, 1);
  for (auto& dev : devices_) {
    if (dev->signal_to(dongle) <= 0 || u(rng_) < frame_loss) continue;
    AirDevice* d = dev.get();
    uint64_t delay = end > now() ? end - now() : 0;
    schedule(delay, [this, d, dongle, frame, wake] { d->on_radio(*this, dongle, frame, wake); });
  }
  return end;
}

void Air::add_device(std::unique_ptr<AirDevice> d) {
  devices_.push_back(std::move(d));
}

void Air::start() {
  if (thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> g(m_);
    stop_ = false;
  }
  next_tick_ = now();
  thread_ = std::thread([this] { run(); });
  thread_id_ = thread_.get_id();
  running_ = true;
}

void Air::stop() {
  {
    std::lock_guard<std::mutex> g(m_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
  running_ = false;
  thread_id_ = std::thread::id();
  std::lock_guard<std::mutex> g(m_);
  jobs_.clear();
}

void Air::run() {
  std::unique_lock<std::mutex> l(m_);
  while (!stop_) {
    uint64_t t = now();
    if (t >= next_tick_) {
      // Counted from t, so ticks missed during a long job are dropped instead of made up.
      next_tick_ = t + TICK_MS;
      l.unlock();
      for (auto& d : devices_) d->on_tick(*this, t);
      l.lock();
      continue;
    }
    if (!jobs_.empty() && jobs_.begin()->first.first <= t) {
      auto fn = std::move(jobs_.begin()->second);
      jobs_.erase(jobs_.begin());
      l.unlock();
      fn();
      l.lock();
      continue;
    }
    uint64_t next = next_tick_;
    if (!jobs_.empty() && jobs_.begin()->first.first < next) next = jobs_.begin()->first.first;
    auto wait = std::chrono::duration<double, std::milli>(real_ms(double(next - t)));
    cv_.wait_for(l, wait);
  }
}

}  // namespace qlx::sim
