// How long a report line takes to reach the reader, and how long a dongle's reply waits in
// the receive queue before the driver thread has it (directly, and through the simulated
// dongle's byte stream).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "common/core/clock.h"
#include "driver/link/command_table.h"
#include "driver/link/dongle_link.h"
#include "driver/link/driver_internal.h"
#include "driver/link/driver_state.h"
#include "driver/link/local_driver.h"
#include "driver/link/report_writer.h"
#include "sim/transport/sim_transport.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A writer thread puts a line; the reader waits with report_wait as a client does.
void BM_ReportLatency(benchmark::State& state) {
  using namespace qlx;
  DriverState& d = driver_state();
  queue_clear(d.report_queue);
  std::atomic<int64_t> sent_ns{0};
  std::atomic<bool> stop{false}, go{false};
  std::thread writer([&] {
    while (!stop) {
      if (!go.exchange(false)) {
        std::this_thread::yield();
        continue;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      sent_ns = Clock::now().time_since_epoch().count();
      report_printf("$C%d %d", 50, 200);
    }
  });
  std::vector<double> us;
  uint8_t rec[260];
  for (auto _ : state) {
    go = true;
    while (report_get(rec) == 0) report_wait(100);
    double dt = double(Clock::now().time_since_epoch().count() - sent_ns) / 1000.0;
    us.push_back(dt);
    state.SetIterationTime(dt / 1e6);
  }
  stop = true;
  writer.join();
  state.counters["median_us"] = median(us);
}
BENCHMARK(BM_ReportLatency)->UseManualTime()->Iterations(2000);

// A receive thread puts a message; the driver side waits for it with rx_take.
void BM_RxPickup(benchmark::State& state) {
  using namespace qlx;
  DriverState& d = driver_state();
  queue_clear(d.rx_queue);
  std::atomic<int64_t> sent_ns{0};
  std::atomic<bool> stop{false}, go{false};
  std::atomic<bool> never{false};
  std::thread receiver([&] {
    const uint8_t msg[8] = {0x6C, 0, 0, 0, 0, 1, 0};
    while (!stop) {
      if (!go.exchange(false)) {
        std::this_thread::yield();
        continue;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      sent_ns = Clock::now().time_since_epoch().count();
      rx_put(msg, 7, never);
    }
  });
  std::vector<double> us;
  uint8_t buf[256];
  for (auto _ : state) {
    go = true;
    rx_take(buf, tick_ms() + 1000);
    double dt = double(Clock::now().time_since_epoch().count() - sent_ns) / 1000.0;
    us.push_back(dt);
    state.SetIterationTime(dt / 1e6);
  }
  stop = true;
  receiver.join();
  state.counters["median_us"] = median(us);
}
BENCHMARK(BM_RxPickup)->UseManualTime()->Iterations(2000);

// A wake command to a simulated dongle and its acknowledgement, on the driver thread: link
// frame out, firmware (1 ms), frame back through the receive thread and the queue.
void BM_SimDongleRoundTrip(benchmark::State& state) {
  using namespace qlx;
  set_time_scale(1.0);
  nlohmann::json w = {{"seed", 1},
                      {"dongles", {{{"description", "Kestrion Dongle"}, {"serial", 0xF001}}}}};
  set_dongle_transport(std::make_unique<SimTransport>(std::make_unique<sim::World>(w)));
  if (driver_open() != 1) {
    state.SkipWithError("no simulated dongle");
    return;
  }
  std::vector<double> us;
  double last = 0;
  register_driver_command(11, [&] {
    const uint8_t p[2] = {0x2E, 0xE0};
    auto t0 = Clock::now();
    link_send(0, LINK_WAKE, p, 2, false);
    int r = wait_link_message(LINK_ACK, 100);
    last = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    return r;
  });
  for (auto _ : state) {
    command_start(11, 1000, true);
    us.push_back(last);
    state.SetIterationTime(last / 1e6);
  }
  register_driver_command(11, {});
  driver_shutdown();
  state.counters["median_us"] = median(us);
  state.counters["firmware_us"] = 1000;
}
BENCHMARK(BM_SimDongleRoundTrip)->UseManualTime()->Iterations(500);

}  // namespace

BENCHMARK_MAIN();
