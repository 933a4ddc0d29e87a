// qlx_ctl collect over three simulated sites (three qlx_netd) at once, against the slowest
// site collected alone: the sites run in parallel, so the whole should take about as long as
// the slowest one, not the sum. Counter `ratio` = all three / slowest alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/integration/client/subprocess.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* SCALE = "0.2";  // five times faster than the real air

nlohmann::json site_world(int site) {
  nlohmann::json loggers = nlohmann::json::array();
  // Different memory fills, so one site is clearly the slowest.
  for (int i = 0; i < 2; ++i)
    loggers.push_back({{"kind", "logger"},
                       {"serial", 0x100000 * (site + 1) + i + 1},
                       {"net", site + 1},
                       {"fill", 8000 + site * 8000},
                       {"memory_size", 65536},
                       {"wake_period_ms", 4000},
                       {"signal", {200}}});
  return {{"seed", 7 + site},
          {"dongles", {{{"description", "Kestrion Dongle"}, {"serial", 0xF100 + site}}}},
          {"devices", loggers}};
}

struct Sites {
  std::string dir;
  std::vector<std::unique_ptr<qlx::test::Subprocess>> daemons;
  std::vector<int> ports;

  Sites() {
    char tmpl[] = "/tmp/qlx_bench_collect_XXXXXX";
    dir = mkdtemp(tmpl);
    setenv("QLX_TIME_SCALE", SCALE, 1);
    std::ofstream list(dir + "/serverlist.ini");
    for (int s = 0; s < 3; ++s) {
      std::string w = dir + "/site" + std::to_string(s) + ".json";
      std::ofstream(w) << site_world(s).dump();
      daemons.push_back(std::make_unique<qlx::test::Subprocess>(
          std::vector<std::string>{QLX_NETD, "--listen", "127.0.0.1:0", "--sim", w}));
      int port = 0;
      for (int i = 0; i < 50 && port == 0; i++) {
        std::string l = daemons.back()->line();
        size_t at = l.find("listening on 127.0.0.1:");
        if (at != std::string::npos) port = std::atoi(l.c_str() + at + 23);
        if (l.empty()) break;
      }
      ports.push_back(port);
      list << port << ":127.0.0.1:site" << s << "\n";
    }
  }
  ~Sites() {
    daemons.clear();
    (void)!std::system(("rm -rf '" + dir + "'").c_str());
  }
  // Seconds qlx_ctl takes for the arguments, in a fresh home of its own.
  double run(const std::string& args, const std::string& home_name) {
    std::string home = dir + "/" + home_name;
    std::string cmd = "mkdir -p '" + home + "' && cp '" + dir + "/serverlist.ini' '" + home +
                      "/' && QLX_DONGLES=none " + QLX_CTL + " -q --home '" + home + "' " + args +
                      " >/dev/null 2>&1";
    auto t0 = Clock::now();
    (void)!std::system(cmd.c_str());
    return std::chrono::duration<double>(Clock::now() - t0).count();
  }
};

void BM_CollectThreeSitesAtOnce(benchmark::State& state) {
  double slowest = 0, all = 0;
  int n = 0;
  for (auto _ : state) {
    // Fresh sites for each, so both read the same (full) memories.
    double alone;
    {
      Sites s;
      alone = s.run("--tcp 127.0.0.1:" + std::to_string(s.ports[2]) + " collect --wait 6", "alone");
    }
    Sites s;
    double three = s.run("collect --interfaces all --wait 6", "all");
    state.SetIterationTime(three);
    slowest += alone;
    all += three;
    ++n;
  }
  state.counters["slowest_site_s"] = slowest / n;
  state.counters["three_sites_s"] = all / n;
  state.counters["ratio"] = all / slowest;
}
BENCHMARK(BM_CollectThreeSitesAtOnce)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
