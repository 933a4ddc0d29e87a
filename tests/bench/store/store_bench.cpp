// The store side by side with the database shells loading the same readings: a 64 MiB
// read-out into SQLite against the sqlite3 shell's .import of the same readings, into
// PostgreSQL against psql's \copy; a second ingest of a stored read-out; a month of one
// channel with ten times as many readings in the store; the ingest's memory from 1 to 64 MiB.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/core/config.h"
#include "common/core/log.h"
#include "common/formats/readout_decoder.h"
#include "common/formats/readout_export.h"
#include "store/readout_ingest.h"
#include "store/store.h"
#include "store/store_queries.h"
#include "tests/fixtures/bench_recording.h"
#include "tests/integration/store/pg_cluster.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Result {
  double seconds = 0;
  long peak_kib = 0;
  int status = -1;
};

// Runs `job` in a child process: its time and peak resident memory are its own.
Result in_child(const std::function<int()>& job) {
  Result r;
  auto t0 = Clock::now();
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    int code = 1;
    try {
      code = job();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "  %s\n", e.what());
    }
    std::fflush(nullptr);
    ::_exit(code);
  }
  int st = 0;
  struct rusage ru = {};
  ::wait4(pid, &st, 0, &ru);
  r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  r.peak_kib = ru.ru_maxrss;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

Result ingest(const std::string& db, const std::string& file) {
  return in_child([&] {
    qlx::ParState ps;
    qlx::Decoder dec(ps);
    auto store = qlx::store::store_open(db);
    qlx::store::ingest_readout(*store, dec, file);
    return 0;
  });
}

Result shell(const std::string& cmd) {
  return in_child([&] { return std::system(cmd.c_str()) == 0 ? 0 : 1; });
}

const char* failed(const Result& r) {
  return r.status ? " (FAILED)" : "";
}

// The tidy export of the read-out, as `qlx_conv export` writes it.
void export_csv(const std::string& qlb, const std::string& csv) {
  in_child([&] {
    qlx::ParState ps;
    qlx::Decoder dec(ps);
    FILE* o = std::fopen(csv.c_str(), "wb");
    qlx::ExportOptions options;
    int r = qlx::readout_export(dec, qlb, options, o);
    std::fclose(o);
    return r == 0 ? 0 : 1;
  });
}

int columns_of(const std::string& csv) {
  FILE* f = std::fopen(csv.c_str(), "r");
  char line[4096] = {};
  if (!std::fgets(line, sizeof line, f)) line[0] = 0;
  std::fclose(f);
  return int(std::count(line, line + std::strlen(line), ',')) + 1;
}

// A table for the export's columns, keyed by time as the store keys its readings.
std::string wide_table(int columns) {
  std::string t = "CREATE TABLE wide (time text";
  for (int i = 1; i < columns; ++i) t += ", c" + std::to_string(i) + " text";
  return t + ", UNIQUE (time))";
}

// The narrow readings of a store as CSV, for the shells to load into the same table.
void narrow_csv(const std::string& db, const std::string& csv) {
  shell("sqlite3 -csv '" + db + "' 'SELECT logger_id, t, channel, value, error, readout_id FROM " +
        "readings' > '" + csv + "'");
}

double median_of(int n, const std::function<double()>& f) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(f());
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One channel of one logger over one month, read through the store.
double month_query(const std::string& db, int64_t from) {
  auto store = qlx::store::store_open(db);
  return median_of(9, [&] {
    FILE* out = std::fopen("/dev/null", "w");
    qlx::store::SeriesQuery q;
    q.serial = "00A201";
    q.channel = 1;
    q.from = from;
    q.to = from + 30 * 86400;
    auto t0 = Clock::now();
    qlx::store::write_series(*store, q, out);
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    std::fclose(out);
    return s;
  });
}

constexpr uint32_t kStart = 400000000;  // logger clock of the first reading
constexpr uint32_t kPeriod = 30;        // a reading a minute

// About two months of readings a minute (8 channels) of logger SNO, starting `months` after
// kStart.
// kStart; other loggers a few periods later, so that their files differ.
std::string two_months(const std::string& dir, const char* sno, int months, int shift = 0) {
  std::string path = dir + "/" + sno + "_" + std::to_string(months) + ".qlb";
  qlx::test::make_bench_recording(
      path, 3900000, 200, kStart + uint32_t(months) * 30 * 43200 + uint32_t(shift) * kPeriod,
      kPeriod);
  return path;
}

}  // namespace

int main() {
  std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string tmpl = base + "/qlx_store_bench_XXXXXX";
  std::string dir = ::mkdtemp(tmpl.data());
  qlx::config().data_dir = dir + "/data";
  qlx::config().title = "QLX-SHELL V3.99";
  qlx::log_set_path("");
  ::setenv("TZ", "UTC", 1);
  bool have_sqlite3 = std::system("command -v sqlite3 > /dev/null 2>&1") == 0;
  std::printf("store benchmarks in %s\n", base.c_str());

  // --- 64 MiB into SQLite, side by side with the sqlite3 shell ---
  std::string big = dir + "/00A101_bench64.qlb";
  qlx::test::make_bench_recording(big, 64 << 20, 200);
  double mb = double(fs::file_size(big)) / 1e6;
  std::string db = dir + "/s.sqlite";
  Result first = ingest(db, big);
  long rows = 0;
  {
    auto s = qlx::store::store_open(db);
    rows = long(qlx::store::as_int(s->query("SELECT count(*) FROM readings", {}).at(0).at(0)));
  }
  std::printf(
      "  SQLite ingest of 64 MiB (%.1f MB, %ld readings): %.2f s = %.0f readings/s, "
      "peak %ld KiB%s\n",
      mb, rows, first.seconds, double(rows) / first.seconds, first.peak_kib, failed(first));
  Result again = ingest(db, big);
  std::printf("  the same read-out again: %.3f s = %.1f%% of the first (goal: at most 5%%)%s\n",
              again.seconds, 100 * again.seconds / first.seconds, failed(again));
  std::string csv = dir + "/export.csv", narrow = dir + "/narrow.csv";
  export_csv(big, csv);
  narrow_csv(db, narrow);
  const std::string pragmas = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;";
  const std::string readings_table =
      "CREATE TABLE readings (logger_id INTEGER NOT NULL, t INTEGER NOT NULL, channel INTEGER "
      "NOT NULL, value REAL, error INTEGER, readout_id INTEGER NOT NULL, PRIMARY KEY "
      "(logger_id, t, channel)) WITHOUT ROWID";
  if (have_sqlite3) {
    std::string w = dir + "/wide.sqlite", n = dir + "/narrow.sqlite";
    Result wide = shell("sqlite3 '" + w + "' '" + pragmas + wide_table(columns_of(csv)) +
                        "' '.import --csv --skip 1 " + csv + " wide' > /dev/null 2>&1");
    Result nar = shell("sqlite3 '" + n + "' '" + pragmas + readings_table + "' '.import --csv " +
                       narrow + " readings' > /dev/null");
    std::printf(
        "  sqlite3 .import of the export CSV (%.0f MB) into a table keyed by time: "
        "%.2f s; the store took %.2fx that (goal: at most 1x)\n",
        double(fs::file_size(csv)) / 1e6, wide.seconds, first.seconds / wide.seconds);
    std::printf(
        "  sqlite3 .import of the same %ld readings into the same table and key: "
        "%.2f s; the store took %.2fx that (goal: at most 1x)%s\n",
        rows, nar.seconds, first.seconds / nar.seconds, failed(nar));
  } else {
    std::printf("  sqlite3 not installed: no comparison\n");
  }

  // --- memory from 1 MiB to 64 MiB ---
  std::string small = dir + "/00A102_bench1.qlb";
  qlx::test::make_bench_recording(small, 1 << 20, 200);
  Result one = ingest(dir + "/m.sqlite", small);
  std::printf(
      "  ingest memory: 1 MiB peak %ld KiB, 64 MiB peak %ld KiB, growth %ld KiB "
      "(goal: within 10240)\n",
      one.peak_kib, first.peak_kib, first.peak_kib - one.peak_kib);

  // --- a month of one channel, with ten times as many readings in the store ---
  std::string q1 = dir + "/q1.sqlite", q10 = dir + "/q10.sqlite";
  std::string target = two_months(dir, "00A201", 0);
  ingest(q1, target);
  ingest(q10, target);
  // The same logger in ten other months, and four other loggers over the same two months.
  for (int m = 2; m < 12; m += 2) ingest(q10, two_months(dir, "00A201", m));
  int shift = 0;
  for (const char* other : {"00A202", "00A203", "00A204", "00A205"})
    ingest(q10, two_months(dir, other, 0, ++shift));
  int64_t from = int64_t(kStart) * 2 + 883612800 + 7 * 86400;  // a week into the data
  double t1 = month_query(q1, from), t10 = month_query(q10, from);
  long n1 = 0, n10 = 0;
  {
    n1 = long(qlx::store::as_int(
        qlx::store::store_open(q1)->query("SELECT count(*) FROM readings", {}).at(0).at(0)));
    n10 = long(qlx::store::as_int(
        qlx::store::store_open(q10)->query("SELECT count(*) FROM readings", {}).at(0).at(0)));
  }
  std::printf(
      "  series of one channel over one month: %.4f s in a store of %ld readings, "
      "%.4f s in one of %ld (%.1fx as many): %.2fx as long (goal: at most 1.5x)\n",
      t1, n1, t10, n10, double(n10) / double(n1), t10 / t1);

  // --- 64 MiB into PostgreSQL, side by side with psql's \copy ---
  qlx::test::PgCluster pg;
  std::string error;
  if (qlx::test::PgCluster::programs().empty() || !pg.start(error)) {
    std::printf("  PostgreSQL: no cluster (%s)\n", error.c_str());
  } else {
    Result p = ingest(pg.uri(), big);
    std::printf("  PostgreSQL ingest of 64 MiB: %.2f s = %.0f readings/s, peak %ld KiB%s\n",
                p.seconds, double(rows) / p.seconds, p.peak_kib, failed(p));
    Result pa = ingest(pg.uri(), big);
    std::printf("  the same read-out again: %.3f s = %.1f%% of the first\n", pa.seconds,
                100 * pa.seconds / p.seconds);
    std::string psql = pg.programs() + "/psql";
    if (!fs::exists(psql)) psql = "psql";
    std::string q = "'" + psql + "' -q -X '" + pg.uri() + "' ";
    shell(q + "-c 'CREATE TABLE copied (LIKE readings INCLUDING ALL)' > /dev/null");
    Result c = shell(q + "-c \"\\copy copied FROM '" + narrow + "' CSV\" > /dev/null");
    std::printf(
        "  psql \\copy of the same readings into the same table and key: %.2f s; "
        "the store took %.2fx that (goal: at most 1x)%s\n",
        c.seconds, p.seconds / c.seconds, failed(c));
    shell(q + "-c '" + wide_table(columns_of(csv)) + "' > /dev/null");
    Result cw = shell(q + "-c \"\\copy wide FROM '" + csv + "' CSV HEADER\" > /dev/null 2>&1");
    std::printf("  psql \\copy of the export CSV into a table keyed by time: %.2f s%s\n",
                cw.seconds, cw.status ? " (refused: the event rows repeat an empty time)" : "");
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
