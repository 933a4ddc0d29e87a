// The read-out workflow on the same simulated memory, once under qlx_ctl's console host and
// once under a window-less host: qlx_ctl adds nothing that slows the transfer. Counter
// `bytes_per_second` for each; the console's should be at least 99% of the other's.
#include <benchmark/benchmark.h>

#include <chrono>

#include "tests/fixtures/sim_world.h"
#include "tools/qlx_ctl/console_host.h"
#include "workflows/identify.h"
#include "workflows/readout.h"

namespace {

using namespace qlx;
using Clock = std::chrono::steady_clock;

constexpr uint32_t SN = 0xA101;
constexpr double SCALE = 0.2;

nlohmann::json one_logger() {
  return {{"seed", 7},
          {"dongles", {{{"description", "Kestrion Dongle"}, {"serial", 0xF001}}}},
          {"devices",
           {{{"kind", "logger"},
             {"serial", SN},
             {"net", 1},
             {"fill", 40000},
             {"memory_size", 65536},
             {"wake_period_ms", 4000},
             {"signal", {200}}}}}};
}

// One full read-out of a fresh world under the host that make_host gives; its seconds.
template <class MakeHost>
double one_readout(MakeHost make_host, long* bytes) {
  test::SimWorld w(one_logger(), SCALE);
  w.wait_for_devices(1);
  w.choose(SN);
  auto host = make_host(w);
  WorkflowHost& h = *host;
  h.state() = w.host.st;
  identify_device(h);
  auto t0 = Clock::now();
  ReadoutRecord rec = readout_to_file(h);
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  *bytes = rec.bytes;
  return s;
}

struct CtlHost {
  CLI::App app;
  ctl::Ctl ctl{app, {}, 0};
  std::unique_ptr<ctl::ConsoleHost> host;
  explicit CtlHost(ShellDriver& d) {
    ctl.opt.quiet = true;
    host = std::make_unique<ctl::ConsoleHost>(ctl, d);
    host->upload_choice = UPLOAD_FULL;
  }
};

void BM_ReadoutConsoleHost(benchmark::State& state) {
  long bytes = 0;
  double total = 0;
  std::vector<std::unique_ptr<CtlHost>> keep;
  for (auto _ : state) {
    double s = one_readout(
        [&](test::SimWorld& w) {
          keep.push_back(std::make_unique<CtlHost>(w.drv));
          return keep.back()->host.get();
        },
        &bytes);
    state.SetIterationTime(s);
    total += s;
  }
  state.counters["bytes_per_second"] = double(bytes) * double(state.iterations()) / total;
}

void BM_ReadoutWindowlessHost(benchmark::State& state) {
  long bytes = 0;
  double total = 0;
  for (auto _ : state) {
    double s = one_readout(
        [](test::SimWorld& w) {
          w.host.upload_answers = {UPLOAD_FULL, UPLOAD_FULL};
          return &w.host;
        },
        &bytes);
    state.SetIterationTime(s);
    total += s;
  }
  state.counters["bytes_per_second"] = double(bytes) * double(state.iterations()) / total;
}

BENCHMARK(BM_ReadoutWindowlessHost)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_ReadoutConsoleHost)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
