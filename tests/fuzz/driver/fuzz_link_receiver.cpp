// Any bytes as what a dongle sends: read by the slot's own receive thread in pieces of a size
// the first byte picks, framed and CRC-checked, the dongle's own messages noted, the rest
// taken from the receive queue; then the interface list is reported.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "common/core/clock.h"
#include "driver/link/dongle_link.h"
#include "driver/link/driver_state.h"
#include "driver/link/report_writer.h"
#include "tests/fuzz/driver/fuzz_driver_common.h"

namespace {

using namespace qlx;

// The bytes of one input, handed out piece by piece; `drained` once the receive thread asks
// again after the last piece, so everything given has gone through the receiver.
struct Feed {
  std::mutex lock;
  std::vector<uint8_t> bytes;
  size_t pos = 0;
  size_t piece = 1;
  std::atomic<bool> drained{false};
  std::condition_variable stopped;  // the slot is being closed
};

Feed& feed() {
  static Feed* f = new Feed;
  return *f;
}

class FeedPort : public DonglePort {
 public:
  int set_reset_line(bool) override { return 0; }
  int release_second_line() override { return 0; }
  int set_baud_rate(int) override { return 0; }
  int set_8n1() override { return 0; }
  int set_timeouts(int, int) override { return 0; }
  int set_flow_rts_cts(bool) override { return 0; }
  int set_latency(int) override { return 0; }
  int read(uint8_t* buf, int max, int) override {
    Feed& f = feed();
    {
      std::lock_guard<std::mutex> g(f.lock);
      size_t n = std::min({f.piece, size_t(max), f.bytes.size() - f.pos});
      if (n > 0) {
        std::memcpy(buf, f.bytes.data() + f.pos, n);
        f.pos += n;
        return int(n);
      }
    }
    f.drained = true;
    std::unique_lock<std::mutex> g(f.lock);
    f.stopped.wait_for(g, std::chrono::milliseconds(20), [this] { return stop_.load(); });
    return 0;
  }
  int write(const uint8_t*, int n) override { return n; }
  int purge() override { return 0; }
  void interrupt() override {
    {
      std::lock_guard<std::mutex> g(feed().lock);
      stop_ = true;
    }
    feed().stopped.notify_all();
  }
  int close() override { return 0; }

 private:
  std::atomic<bool> stop_{false};
};

class FeedTransport : public DongleTransport {
 public:
  int list(std::vector<std::string>& d) override {
    d = {"Kestrion Dongle"};
    return 0;
  }
  std::unique_ptr<DonglePort> open(const std::string&) override {
    return std::make_unique<FeedPort>();
  }
  std::string name() const override { return "feed"; }
};

void setup() {
  static bool done = [] {
    fuzz::quiet_program();
    set_dongle_transport(std::make_unique<FeedTransport>());
    // Only the list line reads the slot count; the driver thread is never started.
    driver_state().interface_count = 1;
    return true;
  }();
  (void)done;
}

void drain_queues() {
  uint8_t buf[260];
  DriverState& d = driver_state();
  while (queue_get(d.rx_queue, buf) > 0) {
  }
  while (report_get(buf) > 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  Feed& f = feed();
  {
    std::lock_guard<std::mutex> g(f.lock);
    f.piece = size > 0 ? 1 + data[0] % 64 : 1;
    f.bytes.assign(data + (size > 0), data + size);
    f.pos = 0;
    f.drained = false;
  }
  Interface& itf = iface(0);
  if (dongle_open(itf) != 0) std::abort();
  // The receive thread waits while the receive queue is full; keep emptying it.
  while (!f.drained) {
    drain_queues();
    std::this_thread::yield();
  }
  dongle_close(itf);
  interface_list();
  drain_queues();
  itf.status = DONGLE_NO_MESSAGE;
  itf.dongle_serial = 0;
  itf.version = 0;
  itf.band_mhz = 0;
  return 0;
}
