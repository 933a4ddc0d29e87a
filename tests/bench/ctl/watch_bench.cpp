// qlx_ctl watch at real timing: 200 simulated loggers on 4 dongles (served by qlx_netd, so
// the watcher's own cost is measured apart from the simulator's) publishing to a mosquitto
// broker for QLX_WATCH_BENCH_S seconds (default 120), with a subscriber on every state.
// Counters: lost_air (gaps in the beacons' message numbers as the watcher heard them),
// lost_broker (beacons heard but never delivered as state), median_ms and p99_ms (from the
// watcher hearing a beacon to the subscriber receiving it), cpu_percent of one core,
// rss_kB at the start and the end, and restart_s: the broker restarted without a store, the
// seconds until every logger's state and discovery are retained again.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/client/subprocess.h"
#include "tests/integration/ctl/mqtt_broker.h"

namespace {

using nlohmann::json;
constexpr int LOGGERS = 200, DONGLES = 4;

int64_t iso_ms(const std::string& iso) {
  struct tm tm {};
  int ms = 0;
  if (sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
             &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &ms) != 7)
    return 0;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return int64_t(timegm(&tm)) * 1000 + ms;
}

json bench_world() {
  json dongles = json::array(), loggers = json::array();
  for (int d = 0; d < DONGLES; ++d)
    dongles.push_back({{"description", "Kestrion Dongle"}, {"serial", 0xF200 + d}});
  for (int i = 0; i < LOGGERS; ++i) {
    json signal = json::array();
    for (int d = 0; d < DONGLES; ++d) signal.push_back(d == i % DONGLES ? 180 : 0);
    loggers.push_back(
        {{"kind", "logger"},
         {"serial", 0x300000 + i},
         {"net", 1},
         {"wake_period_ms", 8000},
         {"live_values", true},
         {"signal", signal},
         {"seed", i + 1},
         {"channels",
          json::array({{{"type", 2}, {"unit", "oC"}, {"base", 20.0}, {"swing", 2.0}}})}});
  }
  return {{"seed", 11}, {"dongles", dongles}, {"devices", loggers}};
}

// utime + stime of the process, in seconds.
double cpu_seconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(f)), {});
  size_t close = s.rfind(')');
  std::istringstream rest(s.substr(close + 2));
  std::string field;
  unsigned long long ut = 0, st = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) ut = std::stoull(field);
    if (i == 15) st = std::stoull(field);
  }
  return double(ut + st) / double(sysconf(_SC_CLK_TCK));
}

long rss_kb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string l; std::getline(f, l);)
    if (l.rfind("VmRSS:", 0) == 0) return std::atol(l.c_str() + 6);
  return 0;
}

pid_t spawn(std::vector<std::string> argv, const std::string& out, const std::string& err) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> a;
  for (auto& s : argv) a.push_back(s.data());
  a.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, a[0], &fa, nullptr, a.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

void BM_WatchRealTiming(benchmark::State& state) {
  int seconds =
      std::getenv("QLX_WATCH_BENCH_S") ? std::atoi(std::getenv("QLX_WATCH_BENCH_S")) : 120;
  for (auto _ : state) {
    char tmpl[] = "/tmp/qlx_bench_watch_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    setenv("QLX_TIME_SCALE", "1", 1);
    std::ofstream(dir + "/world.json") << bench_world().dump();
    qlx::test::Broker broker(dir);
    if (!broker.start()) {
      state.SkipWithError("mosquitto did not start");
      return;
    }
    qlx::test::Subprocess netd({QLX_NETD, "--listen", "127.0.0.1:0", "--sim", dir + "/world.json"});
    int port = 0;
    for (int i = 0; i < 50 && port == 0; i++) {
      std::string l = netd.line();
      size_t at = l.find("listening on 127.0.0.1:");
      if (at != std::string::npos) port = std::atoi(l.c_str() + at + 23);
      if (l.empty()) break;
    }
    // Arrival time of every state message, by serial and the beacon time it reports.
    std::mutex lock;
    std::map<std::pair<std::string, int64_t>, int64_t> arrived;
    qlx::test::Subscriber sub(broker.port(), "qlx/+/state");
    pid_t w = spawn({QLX_CTL, "--home", dir, "--tcp", "127.0.0.1:" + std::to_string(port), "-q",
                     "watch", "--json", "--mqtt", broker.url()},
                    dir + "/watch.out", dir + "/watch.err");
    std::this_thread::sleep_for(std::chrono::seconds(15));  // every logger heard once
    double cpu0 = cpu_seconds(w);
    long rss0 = rss_kb(w);
    auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    double cpu = cpu_seconds(w) - cpu0;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    long rss1 = rss_kb(w);
    // Beacons heard until now count; a second lets the last of them arrive.
    int64_t cut = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    std::this_thread::sleep_for(std::chrono::seconds(1));

    for (const qlx::test::Heard& h : sub.heard()) {
      json j = json::parse(h.payload, nullptr, false);
      if (!j.is_object()) continue;
      std::lock_guard<std::mutex> g(lock);
      arrived.emplace(std::make_pair(j["serial"].get<std::string>(), iso_ms(j["time"])),
                      h.arrival_ms);
    }
    // The watcher's own lines: every beacon it heard, with its message number.
    std::map<std::string, std::vector<int>> ids;
    std::vector<double> latency;
    long heard = 0, lost_broker = 0;
    std::ifstream lines(dir + "/watch.out");
    for (std::string l; std::getline(lines, l);) {
      json j = json::parse(l, nullptr, false);
      if (!j.is_object() || j["type"] != "beacon" || j["time_ms"].get<int64_t>() >= cut) continue;
      heard++;
      ids[j["serial"]].push_back(j["message_id"]);
      auto it = arrived.find({j["serial"].get<std::string>(), j["time_ms"].get<int64_t>()});
      if (it == arrived.end())
        lost_broker++;
      else
        latency.push_back(double(it->second - j["time_ms"].get<int64_t>()));
    }
    long lost_air = 0;
    for (auto& [sno, v] : ids)
      for (size_t i = 1; i < v.size(); ++i) lost_air += (v[i] - v[i - 1] + 255 - 1) % 255;
    std::sort(latency.begin(), latency.end());
    auto pct = [&](double p) {
      return latency.empty() ? -1 : latency[size_t(p * double(latency.size() - 1))];
    };

    // The broker restarted without a store: how long until everything is retained again.
    broker.stop();
    auto r0 = std::chrono::steady_clock::now();
    broker.start();
    qlx::test::eventually(
        [&] {
          auto r = qlx::test::retained_now(broker.port());
          int states = 0, alarms = 0;
          for (auto& [t, p] : r) {
            states += t.size() > 6 && t.compare(t.size() - 6, 6, "/state") == 0 &&
                      t != "qlx/bridge/state";
            alarms += t.find("/alarm/config") != std::string::npos;
          }
          if (std::getenv("QLX_WATCH_BENCH_DEBUG"))
            std::fprintf(stderr, "retained %zu: %d states, %d alarms\n", r.size(), states, alarms);
          return states == LOGGERS && alarms == LOGGERS;
        },
        std::getenv("QLX_WATCH_BENCH_DEBUG") ? 8000 : 60000);
    double restart_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - r0).count();

    kill(w, SIGTERM);
    waitpid(w, nullptr, 0);
    state.counters["loggers"] = double(ids.size());
    state.counters["beacons"] = double(heard);
    state.counters["lost_air"] = double(lost_air);
    state.counters["lost_broker"] = double(lost_broker);
    state.counters["median_ms"] = pct(0.5);
    state.counters["p99_ms"] = pct(0.99);
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    state.counters["rss_start_kB"] = double(rss0);
    state.counters["rss_end_kB"] = double(rss1);
    state.counters["restart_s"] = restart_s;
    if (!std::getenv("QLX_WATCH_BENCH_DEBUG")) (void)!std::system(("rm -rf '" + dir + "'").c_str());
  }
}

BENCHMARK(BM_WatchRealTiming)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
