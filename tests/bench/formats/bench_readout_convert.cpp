// Throughput and memory of the readout conversion (both passes, CSV and log written), side by
// side with Miller copying the CSV that the conversion produced, and of the tidy export (CSV
// and JSON Lines) of the same files.
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/core/config.h"
#include "common/core/log.h"
#include "common/formats/readout_decoder.h"
#include "common/formats/readout_export.h"
#include "tests/fixtures/bench_recording.h"

namespace {

using Clock = std::chrono::steady_clock;

// A run that failed fails the benchmark: its figures would measure an error path.
bool g_failed = false;

struct Result {
  double seconds = 0;  // wall clock
  double cpu = 0;      // user and system time of the child
  double sys = 0;      // of it, the system's: mostly writing the output into pages
  long peak_kib = 0;
  int status = -1;
};

// Runs `job` in a child process: its peak resident memory is its own.
template <typename F>
Result in_child(F job) {
  Result r;
  auto t0 = Clock::now();
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    int code = job();
    std::fflush(nullptr);
    ::_exit(code);
  }
  int st = 0;
  struct rusage ru = {};
  ::wait4(pid, &st, 0, &ru);
  r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  r.cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
          double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  r.sys = double(ru.ru_stime.tv_sec) + double(ru.ru_stime.tv_usec) / 1e6;
  r.peak_kib = ru.ru_maxrss;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  if (r.status != 0) g_failed = true;
  return r;
}

// Every run writes its outputs new: freeing the pages of the last run's files (tmpfs frees
// them as it truncates or unlinks) is no part of what is measured, and would weigh the larger
// output more.
void remove_files(std::initializer_list<std::string> paths) {
  for (const std::string& p : paths) ::unlink(p.c_str());
}

std::string with_extension(const std::string& path, const char* ext) {
  return path.substr(0, path.rfind('.')) + ext;
}

Result convert(const std::string& path) {
  remove_files({with_extension(path, ".csv"), with_extension(path, ".log")});
  return in_child([&] {
    qlx::ParState ps;
    ps.expected_sno = 0x123456;
    qlx::Decoder dec(ps);
    int r = dec.readout_convert(path.c_str(), 0, -1);
    dec.conv_close();
    return r == 0 ? 0 : 1;
  });
}

Result export_table(const std::string& path, const std::string& out, qlx::ExportFormat f) {
  remove_files({out});
  return in_child([&] {
    qlx::ParState ps;
    ps.expected_sno = 0x123456;
    qlx::Decoder dec(ps);
    FILE* o = std::fopen(out.c_str(), "wb");
    if (!o) return 1;
    int r = qlx::readout_export(dec, path, qlx::ExportOptions{f, qlx::TimeFormat::Iso, {}}, o);
    return std::fclose(o) == 0 && r == 0 ? 0 : 1;
  });
}

Result best_of(int n, const std::function<Result()>& run) {
  Result best;
  for (int i = 0; i < n; ++i) {
    Result r = run();
    if (i == 0 || r.cpu < best.cpu) best = r;
  }
  return best;
}

// The best of n runs of each, taken in turns: a load that comes and goes meets all of them.
std::vector<Result> best_in_turns(int n, const std::vector<std::function<Result()>>& runs) {
  std::vector<Result> best(runs.size());
  for (int i = 0; i < n; ++i)
    for (size_t k = 0; k < runs.size(); ++k) {
      Result r = runs[k]();
      if (i == 0 || r.cpu < best[k].cpu) best[k] = r;
    }
  return best;
}

void print_export(const char* what, const Result& e, const Result& conv, double mb,
                  const std::string& out) {
  double out_mb = double(std::filesystem::file_size(out)) / 1e6;
  std::printf(
      "  export %s: %.3f s = %.0f MB/s (cpu %.0f MB/s), %.0f%% of the conversion's throughput "
      "(goal: 80%%), output %.1f MB, system %.3f s, peak %ld KiB%s\n",
      what, e.seconds, mb / e.seconds, mb / e.cpu, 100.0 * conv.cpu / e.cpu, out_mb, e.sys,
      e.peak_kib, e.status ? " (export FAILED)" : "");
}

// The program as a user runs it, standard output and error to files.
Result cli(const std::string& args) {
  std::string cmd = std::string(QLX_CONV_EXE) + " " + args + " > /dev/null 2>&1";
  return in_child([&] {
    int st = std::system(cmd.c_str());
    // 3: written, with the recording's errors reported; the figures still count.
    return WIFEXITED(st) && (WEXITSTATUS(st) == 0 || WEXITSTATUS(st) == 3) ? 0 : 1;
  });
}

// qlx_conv convert (its archive copy, CSV and log beside the file and the archive) against
// qlx_conv export of the same file: the conversion should take no longer. Converted again (the
// archive holds the file) and for the first time (the archive copy is written).
void compare_programs(const std::string& dir, const std::string& in) {
  std::string home = "--home '" + dir + "/home'";
  std::string name = in.substr(in.rfind('/') + 1);
  std::string raw = dir + "/home/data/123456/raw/" + name;
  auto conv_run = [&](bool first) {
    return [&, first] {
      remove_files({with_extension(in, ".csv"), with_extension(in, ".log"),
                    with_extension(raw, ".csv"), with_extension(raw, ".log")});
      if (first) remove_files({raw});
      return cli(home + " convert '" + in + "'");
    };
  };
  std::vector<Result> r = best_in_turns(
      7, {conv_run(false), conv_run(true),
          [&] {
            remove_files({dir + "/e.csv"});
            return cli(home + " export '" + in + "' -o '" + dir + "/e.csv'");
          },
          [&] {
            remove_files({dir + "/e.jsonl"});
            return cli(home + " export --format jsonl '" + in + "' -o '" + dir + "/e.jsonl'");
          }});
  const Result &again = r[0], &first = r[1], &csv = r[2], &jsonl = r[3];
  // The shares by processor time (the run's and its shell's), which a machine that others load
  // shifts less than the wall clock.
  std::printf(
      "  qlx_conv convert %.3f s (first time %.3f s), export csv %.3f s, export jsonl %.3f s: "
      "convert takes %.0f%% (first time %.0f%%) of export csv's processor time (goal: at most "
      "100%%), jsonl has %.0f%% of csv's throughput (goal: 80%%)%s\n",
      again.seconds, first.seconds, csv.seconds, jsonl.seconds, 100.0 * again.cpu / csv.cpu,
      100.0 * first.cpu / csv.cpu, 100.0 * csv.cpu / jsonl.cpu,
      again.status || first.status || csv.status || jsonl.status ? " (a run FAILED)" : "");
}

}  // namespace

int main() {
  // In memory when possible: the figures are the conversion's, not the disk's.
  std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string tmpl = base + "/qlx_bench_XXXXXX";
  std::string dir = ::mkdtemp(tmpl.data());
  qlx::config().data_dir = dir + "/data";
  qlx::config().title = "QLX-SHELL V3.99";
  qlx::log_set_path("");
  // The exports once more into a folder on a disk file system, where there is one.
  std::string disk_dir;
  struct statfs fs = {};
  const char* tmp = std::getenv("TMPDIR");
  std::string disk_tmpl = std::string(tmp && *tmp ? tmp : "/var/tmp") + "/qlx_bench_XXXXXX";
  if (::statfs(disk_tmpl.substr(0, disk_tmpl.rfind('/')).c_str(), &fs) == 0 &&
      fs.f_type != TMPFS_MAGIC && ::mkdtemp(disk_tmpl.data()))
    disk_dir = disk_tmpl;
  std::printf("readout conversion (two passes, CSV and log) in %s\n", base.c_str());
  for (uint32_t typ : {200u, 221u}) {
    std::string in = dir + "/123456_bench16.qlb";
    qlx::test::make_bench_recording(in, 16 << 20, typ, 400000000);
    double mb = double(std::filesystem::file_size(in)) / 1e6;
    Result best = best_of(9, [&] { return convert(in); });
    std::string csv = dir + "/123456_bench16.csv";
    double csv_mb = double(std::filesystem::file_size(csv)) / 1e6;
    std::printf(
        "  16 MiB, %s channels: %.1f MB in %.3f s = %.0f MB/s (cpu %.3f s = %.0f MB/s), CSV %.1f "
        "MB, system %.3f s, peak %ld KiB%s\n",
        typ < 221 ? "float" : "16-bit", mb, best.seconds, mb / best.seconds, best.cpu,
        mb / best.cpu, csv_mb, best.sys, best.peak_kib, best.status ? " (conversion FAILED)" : "");
    if (std::system("command -v mlr > /dev/null 2>&1") == 0) {
      // Miller needs the comment lines passed through and tolerates the shorter lines.
      std::string cmd =
          "mlr --icsv --ocsv --allow-ragged-csv-input --pass-comments-with '<' cat '" + csv +
          "' > '" + dir + "/mlr.csv'";
      Result m = in_child([&] { return std::system(cmd.c_str()) == 0 ? 0 : 1; });
      std::printf("  mlr cat of that CSV: %.3f s; conversion is %.1fx faster%s\n", m.seconds,
                  m.seconds / best.seconds, m.status ? " (mlr FAILED)" : "");
    } else {
      std::printf("  mlr not installed (./qlx bench installs miller)\n");
    }
    std::string table = dir + "/export.out";
    std::string table_json = dir + "/export.jsonl";
    std::vector<Result> e = best_in_turns(
        9, {[&] { return export_table(in, table, qlx::ExportFormat::Csv); },
            [&] { return export_table(in, table_json, qlx::ExportFormat::JsonLines); }});
    const Result &ec = e[0], &ej = e[1];
    print_export("CSV", ec, best, mb, table);
    print_export("JSON Lines", ej, best, mb, table_json);
    std::printf("  JSON Lines at %.0f%% of the CSV export's throughput (goal: 80%%)\n",
                100.0 * ec.cpu / ej.cpu);
    if (!disk_dir.empty()) {
      // The system's cost of each new page of output weighs JSON's larger output more; a disk
      // file system (in its page cache, not written out yet) may take larger pages than tmpfs.
      std::string dc = disk_dir + "/export.csv", dj = disk_dir + "/export.jsonl";
      std::vector<Result> d =
          best_in_turns(9, {[&] { return export_table(in, dc, qlx::ExportFormat::Csv); },
                            [&] { return export_table(in, dj, qlx::ExportFormat::JsonLines); }});
      std::printf(
          "  to %s: CSV %.3f s, JSON Lines %.3f s: JSON Lines at %.0f%% of the CSV export's "
          "throughput (goal: 80%%)%s\n",
          disk_dir.c_str(), d[0].seconds, d[1].seconds, 100.0 * d[0].cpu / d[1].cpu,
          d[0].status || d[1].status ? " (export FAILED)" : "");
    }
    compare_programs(dir, in);
  }
  std::string big = dir + "/123456_bench64.qlb";
  qlx::test::make_bench_recording(big, 64 << 20, 200, 400000000);
  Result r = convert(big);
  std::printf("  64 MiB input: %.3f s, peak resident %ld KiB (goal: below 16384)\n", r.seconds,
              r.peak_kib);
  double big_mb = double(std::filesystem::file_size(big)) / 1e6;
  std::string table = dir + "/export64.out";
  Result e = export_table(big, table, qlx::ExportFormat::Csv);
  print_export("CSV of 64 MiB", e, r, big_mb, table);
  e = export_table(big, table, qlx::ExportFormat::JsonLines);
  print_export("JSON Lines of 64 MiB", e, r, big_mb, table);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (!disk_dir.empty()) std::filesystem::remove_all(disk_dir, ec);
  if (g_failed) std::printf("readout conversion: a run FAILED\n");
  return g_failed ? 1 : 0;
}
