// verify over a store of about 10 million readings (QLX_BENCH_VERIFY_READINGS to change),
// side by side with reading the same read-out files once: hashing them, and decoding them as
// a rebuild of the store would. Goal: verify takes no longer than decoding the files once.
// On SQLite and, where the server's programs are installed, on PostgreSQL; with one thread,
// two (a small PC) and as many as verify takes by itself.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/core/config.h"
#include "common/core/file_sha256.h"
#include "common/core/log.h"
#include "common/formats/readout_decoder.h"
#include "store/readout_ingest.h"
#include "store/store.h"
#include "store/verify_chain.h"
#include "tests/fixtures/bench_recording.h"
#include "tests/integration/store/pg_cluster.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_of(const std::function<void()>& f) {
  auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Counts what the decoder hands out, nothing else.
class CountingSink final : public qlx::ReadingSink {
 public:
  void columns(const qlx::Decoder&, const uint8_t*, int) override {}
  void reading(const qlx::Decoder&, uint32_t, const uint8_t*, int n) override { values += n; }
  void event(const char*, size_t, uint32_t) override {}
  long long values = 0;
};

}  // namespace

int main() {
  long long target = 10000000;
  if (const char* e = std::getenv("QLX_BENCH_VERIFY_READINGS")) target = std::atoll(e);
  std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string tmpl = base + "/qlx_verify_bench_XXXXXX";
  std::string dir = ::mkdtemp(tmpl.data());
  qlx::config().data_dir = dir + "/data";
  qlx::config().title = "QLX-SHELL V3.99";
  qlx::log_set_path("");
  ::setenv("TZ", "UTC", 1);
  std::vector<std::string> files;
  // Read-outs of about two months each, one after the other in the logger's time; made until
  // the SQLite store holds the readings asked for.
  auto sqlite = qlx::store::store_open(dir + "/s.sqlite");
  long long readings = 0;
  const uint32_t start = 400000000, period = 30, span = 30 * 43200;
  for (int k = 0; readings < target && k < 1000; ++k) {
    char name[64];
    std::snprintf(name, sizeof name, "/00A1%02X_%03d.qlb", 1 + k / 40, k);
    std::string path = dir + name;
    qlx::test::make_bench_recording(path, 3900000, 200, start + uint32_t(k % 40) * span, period);
    qlx::ParState ps;
    qlx::Decoder dec(ps);
    readings += qlx::store::ingest_readout(*sqlite, dec, path).readings;
    files.push_back(path);
  }
  long long bytes = 0;
  for (const auto& f : files) bytes += (long long)std::filesystem::file_size(f);
  std::printf("verify benchmark in %s: %zu read-outs, %.1f MB, %lld readings\n", base.c_str(),
              files.size(), double(bytes) / 1e6, readings);

  double hash_s = seconds_of([&] {
    for (const auto& f : files) qlx::file_sha256(f);
  });
  long long values = 0;
  double decode_s = seconds_of([&] {
    for (const auto& f : files) {
      qlx::ParState ps;
      qlx::Decoder dec(ps);
      CountingSink sink;
      dec.readout_export(f.c_str(), -1, sink);
      dec.conv_close();
      values += sink.values;
    }
  });
  std::printf("  hashing the files once: %.2f s\n", hash_s);
  std::printf("  decoding the files once: %.2f s (%lld values)\n", decode_s, values);

  bool clean = true;
  auto run = [&](qlx::store::SqlDb& db, const char* back_end) {
    for (int threads : {1, 2, 0}) {
      qlx::store::VerifyReport rep;
      double verify_s = seconds_of([&] { rep = qlx::store::verify_store(db, {}, threads); });
      clean = clean && rep.problems.empty() && rep.readings == readings;
      std::printf(
          "  verify on %s, %s: %.2f s for %lld readings = %.0f readings/s, %zu problems; %.2fx "
          "the decoding (goal: at most 1x), %.2fx the hashing\n",
          back_end,
          threads ? (std::to_string(threads) + " thread(s)").c_str() : "threads as it takes",
          verify_s, (long long)rep.readings, double(rep.readings) / verify_s, rep.problems.size(),
          verify_s / decode_s, verify_s / hash_s);
    }
  };
  run(*sqlite, "SQLite");
  sqlite.reset();
  qlx::test::PgCluster pg;
  std::string error;
  if (qlx::test::PgCluster::programs().empty() || !pg.start(error))
    std::printf("  PostgreSQL: no cluster (%s)\n", error.c_str());
  else {
    auto db = qlx::store::store_open(pg.uri());
    for (const auto& f : files) {
      qlx::ParState ps;
      qlx::Decoder dec(ps);
      qlx::store::ingest_readout(*db, dec, f);
    }
    run(*db, "PostgreSQL");
  }
  std::filesystem::remove_all(dir);
  return clean ? 0 : 1;
}
