// The client over TCP: the round trip of a small batch on loopback, and a read-out from a
// simulated logger over TCP against the same read-out on the local driver (real-time air).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "common/core/clock.h"
#include "common/core/program_side.h"
#include "driver/client/client_api.h"
#include "driver/link/driver_policy.h"
#include "driver/radio/radio_commands.h"
#include "sim/logger/logger_world.h"
#include "sim/transport/sim_transport.h"
#include "tests/integration/client/subprocess.h"
#include "tests/integration/radio/radio_rig.h"

namespace {

using namespace qlx;
using Clock = std::chrono::steady_clock;

// read_out spells this same number in hex, as $a0001, so the two must change together.
constexpr uint32_t SN = 0x0A0001;
constexpr int FILL = 12000;

class QuietSide : public ConsoleSide {
 public:
  void beep(Beep) override {}
  void history_line(const std::string&) override {}
};

// One world description feeds two simulators: the daemon's, reached over TCP, and the one inside
// this process, reached by the local driver. Both links therefore read a logger with the same
// fill.
struct Rig {
  std::string dir;
  test::Subprocess* daemon = nullptr;
  int port = 0;
  QuietSide side;

  Rig() {
    set_program_side(&side);
    // mkdtemp writes the final name into this buffer, so it has to be a writable array.
    char tmpl[] = "/tmp/qlx_bench_XXXXXX";
    dir = mkdtemp(tmpl);
    auto world = test::world_json({test::logger_json(SN, {{"fill", FILL}})});
    std::ofstream(dir + "/world.json") << world.dump();
    setenv("QLX_HOME", dir.c_str(), 1);
    setenv("QLX_TIME_SCALE", "1", 1);
    daemon =
        new test::Subprocess({QLX_NETD, "--listen", "127.0.0.1:0", "--sim", dir + "/world.json"});
    // Port 0 lets the system pick a free port, which is read back from the daemon's output. The
    // text searched for is 23 characters long, so atoi starts at the first digit. An empty line or
    // 50 lines without a match leave port at 0.
    for (int i = 0; i < 50 && port == 0; i++) {
      std::string l = daemon->line();
      size_t at = l.find("listening on 127.0.0.1:");
      if (at != std::string::npos) port = std::atoi(l.c_str() + at + 23);
      if (l.empty()) break;
    }
    set_driver_policy(policy_restricted({}, ""));
    sim::sim_loggers_register();
    radio_commands_register();
    set_dongle_transport(std::make_unique<SimTransport>(std::make_unique<sim::World>(world)));
    drv_start("(none)");
  }
  ~Rig() {
    // The driver stops first, while the daemon and the transport it may be using still exist.
    drv_stop();
    delete daemon;
    set_dongle_transport(nullptr);
    std::string rm = "rm -rf '" + dir + "'";
    (void)!std::system(rm.c_str());
  }
  std::string tcp_name() const { return "Bench (TCP:" + std::to_string(port) + ":127.0.0.1)"; }
};

// Built by the first benchmark that runs, so listing the benchmarks starts no daemon; main's
// delete then gets null, which does nothing.
Rig* the_rig = nullptr;
Rig& rig() {
  if (!the_rig) the_rig = new Rig();
  return *the_rig;
}

// Polls without sleeping, so no sleep interval is added to the measured times. True means only
// that the status left 1, not that the command succeeded.
bool wait_idle(double seconds) {
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (client().link.link_status == 1)
    if (Clock::now() > end) return false;
  return true;
}

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper middle
// value: 1, 2, 3, 4 gives 3.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// "P1" and ".": the client sends, the daemon answers, the interpreter ends the batch.
void BM_TcpBatchRoundTrip(benchmark::State& state) {
  Rig& r = rig();
  set_time_scale(1);
  drv_connect(r.tcp_name());
  wait_idle(30);
  std::vector<double> ms;
  for (auto _ : state) {
    auto t0 = Clock::now();
    drv_command("P1");
    if (!wait_idle(10)) {
      state.SkipWithError("no end of batch");
      break;
    }
    double d = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    ms.push_back(d);
    // The benchmark library wants seconds, while d is in milliseconds.
    state.SetIterationTime(d / 1000);
  }
  state.counters["median_ms"] = median(ms);
  drv_connect("");
}
BENCHMARK(BM_TcpBatchRoundTrip)->UseManualTime()->Iterations(500);

// A full read-out of the logger's memory into a file; returns bytes per second.
double read_out(const std::string& link) {
  drv_connect(link);
  wait_idle(30);
  drv_command("s1 $1 0@s17 $1 $a0001");
  wait_idle(30);
  std::FILE* f = std::tmpfile();
  client().status.bytes_received = 0;
  client().status.upload_address = 0;
  client().status.upload_file = f;
  auto t0 = Clock::now();
  drv_command("u -2");
  wait_idle(600);
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  // Cleared before fclose, so that the status never points to a closed file.
  client().status.upload_file = nullptr;
  std::fclose(f);
  int bytes = client().status.bytes_received;
  drv_connect("");
  // 12000 bytes in 6 s give 2000; a failed read-out gives 0, which the caller's ratio guards
  // against.
  return client().status.last_result == 1 && s > 0 ? bytes / s : 0;
}

void BM_ReadOutTcpVsLocal(benchmark::State& state) {
  Rig& r = rig();
  set_time_scale(1);
  double local = 0, tcp = 0;
  for (auto _ : state) {
    local = read_out(LOCAL_INTERFACE);
    tcp = read_out(r.tcp_name());
  }
  state.counters["local_Bps"] = local;
  state.counters["tcp_Bps"] = tcp;
  state.counters["tcp_vs_local"] = local > 0 ? tcp / local : 0;
}
// The reported time covers both read-outs with their connecting and setup; the counters hold the
// transfer rates alone.
BENCHMARK(BM_ReadOutTcpVsLocal)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

// The daemon and the driver threads end before the program does.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete the_rig;
  return 0;
}
