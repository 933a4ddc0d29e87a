// A chain of read-outs of one logger, each stopped at a random point by a signal (the cancel
// a Ctrl-C or the Cancel button sends), by frame loss or by the logger falling silent, then
// one read-out that runs to the end: the files of the chain hold byte for byte what one full
// read-out of the same addresses holds, and their CSVs hold every one of its readings once.
//   bench_workflow_readout_chain [ROUNDS [SEED]]   (default 5 rounds)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/core/config.h"
#include "common/formats/readout_decoder.h"
#include "common/formats/vp_help.h"
#include "tests/fixtures/sim_world.h"
#include "workflows/identify.h"
#include "workflows/readout.h"

using namespace qlx;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t LOGGER = 0x00A101;
// The first read-out (full) and ten incremental ones are stopped; one more reads to the end.
constexpr int STOPPED = 11;
constexpr uint32_t FILL = 60000;

enum class Stop { Signal, Loss, Silence };
const char* stop_name(Stop s) {
  return s == Stop::Signal ? "signal" : s == Stop::Loss ? "loss" : "silence";
}

std::vector<uint8_t> bytes_of(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The readings of a CSV without their running numbers.
std::vector<std::string> readings_of(const std::string& csv) {
  std::vector<std::string> out;
  std::ifstream f(csv);
  std::string l;
  while (std::getline(f, l))
    if (!l.empty() && l[0] >= '0' && l[0] <= '9') out.push_back(l.substr(l.find(',')));
  return out;
}

struct Piece {
  Stop stop = Stop::Signal;
  long at = 0;  // bytes into the read-out where the stop was set off
  ReadoutRecord rec;
};

// One read-out; with a stop, set off once the bytes up to address `at` arrived. *read_pos:
// the logger's read position as its identify gave it.
ReadoutRecord read_out(test::SimWorld& w, bool incremental, const Stop* stop, long at,
                       long* read_pos = nullptr) {
  test::ScriptedHost& h = w.host;
  h.reset();
  if (identify_device(h) != 1) return {};
  if (read_pos) *read_pos = long(identify_values().read_mem.value);
  h.upload_answers = {incremental ? UPLOAD_INCREMENTAL : UPLOAD_FULL};
  h.answers = {ANSWER_CANCEL};  // a stopped read-out is not continued: the next one goes on
  std::atomic<bool> done{false};
  std::thread watcher;
  if (stop) {
    // The watcher must not take the previous read-out's end for this one's progress.
    w.drv.upload_begin(nullptr, 0);
    w.drv.upload_end();
    watcher = std::thread([&] {
      while (!done && w.drv.upload_address() < at)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      if (done) return;
      switch (*stop) {
        case Stop::Signal:
          w.drv.cancel();
          break;
        case Stop::Loss:
          w.set_frame_loss(0.7);
          break;
        case Stop::Silence:
          w.with_logger(LOGGER, [](sim::SimLogger& l) { l.spec().silent = true; });
          break;
      }
    });
  }
  ReadoutRecord rec = upload_device(h);
  done = true;
  if (watcher.joinable()) watcher.join();
  w.set_frame_loss(0);
  w.with_logger(LOGGER, [](sim::SimLogger& l) { l.spec().silent = false; });
  return rec;
}

struct RoundResult {
  bool bytes_same = false;
  size_t readings = 0, missing = 0, doubled = 0;
  long stored = 0;
  int pieces = 0;
  int logger_ahead = 0;  // read-outs where the logger's read position lay beyond the stored end
  long ahead_bytes = 0;
  double seconds = 0;
};

RoundResult round_of(test::SimWorld& w, std::mt19937& rng, int no) {
  RoundResult res;
  auto t0 = Clock::now();
  // A fresh start: nothing stored on this PC, nothing read on the logger.
  std::filesystem::remove_all(config().data_dir + "/00A101");
  w.with_logger(LOGGER, [](sim::SimLogger& l) { l.memory().set_read_pos(0); });
  std::vector<Piece> chain;
  long stored = 0;
  for (int i = 0; i <= STOPPED; ++i) {
    Piece p;
    const bool last = i == STOPPED;
    p.stop = Stop(std::uniform_int_distribution<int>(0, 2)(rng));
    long left = long(FILL) - stored;
    p.at = std::uniform_int_distribution<long>(1, std::max(2L, left / (STOPPED - i + 1)))(rng);
    long read_pos = 0;
    p.rec = read_out(w, i > 0, last ? nullptr : &p.stop, stored + p.at, &read_pos);
    // The logger counted replies as read that this PC never stored.
    if (read_pos > stored) {
      ++res.logger_ahead;
      res.ahead_bytes += read_pos - stored;
    }
    std::printf("    %2d %-7s at %5ld: %s %5d bytes from %5d (logger's read position %ld)\n", i + 1,
                last ? "(none)" : stop_name(p.stop), last ? 0L : p.at,
                p.rec.complete  ? "complete"
                : p.rec.written ? "partial "
                                : "nothing ",
                p.rec.bytes, p.rec.start, read_pos);
    if (p.rec.written) stored = p.rec.end;
    chain.push_back(std::move(p));
  }
  std::vector<uint8_t> joined;
  std::vector<std::string> rows;
  for (const Piece& p : chain) {
    if (!p.rec.written) continue;
    ++res.pieces;
    std::vector<uint8_t> b = bytes_of(p.rec.path);
    joined.insert(joined.end(), b.begin(), b.end());
    std::vector<std::string> r = readings_of(path_with_extension(p.rec.path, ".csv"));
    rows.insert(rows.end(), r.begin(), r.end());
  }
  res.stored = long(joined.size());
  // The same addresses in one full read-out.
  w.with_logger(LOGGER, [](sim::SimLogger& l) { l.memory().set_read_pos(0); });
  ReadoutRecord whole = read_out(w, false, nullptr, 0);
  std::vector<uint8_t> all = bytes_of(whole.path);
  res.bytes_same = whole.complete && all == joined;
  std::vector<std::string> want = readings_of(path_with_extension(whole.path, ".csv"));
  res.readings = want.size();
  std::map<std::string, int> have;
  for (const std::string& r : rows) ++have[r];
  for (const std::string& r : want) {
    int& n = have[r];
    if (n == 0)
      ++res.missing;
    else
      --n;
  }
  for (auto& [r, n] : have) res.doubled += size_t(n);
  res.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf(
      "  round %d: %d files, %ld bytes, the same as one full read-out: %s; %zu readings, %zu "
      "missing, %zu twice; the logger was ahead of the stored end %d times by %ld bytes "
      "(%.1f s)\n",
      no, res.pieces, res.stored, res.bytes_same ? "yes" : "NO", res.readings, res.missing,
      res.doubled, res.logger_ahead, res.ahead_bytes, res.seconds);
  return res;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  unsigned seed = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 2026;
  nlohmann::json world = test::SimWorld::builtin_world();
  for (auto& d : world["devices"])
    if (d.value("name", "") == "Office Climate") {
      d["fill"] = FILL;
      d["read_pos"] = 0;
      d["record_live"] = false;
    }
  test::SimWorld w(world, 0.05);
  if (!w.wait_for_devices(5, 60000) || !w.choose(LOGGER)) {
    std::fprintf(stderr, "the simulated loggers were not heard\n");
    return 1;
  }
  std::mt19937 rng(seed);
  std::printf(
      "a chain of %d stopped read-outs (a full one, then incremental ones) and one to the end "
      "of #%06X (%u bytes), time scale 0.05, seed %u\n",
      STOPPED, LOGGER, FILL, seed);
  int good = 0;
  size_t missing = 0, doubled = 0;
  for (int r = 1; r <= rounds; ++r) {
    RoundResult res = round_of(w, rng, r);
    good += res.bytes_same && res.missing == 0 && res.doubled == 0;
    missing += res.missing;
    doubled += res.doubled;
  }
  std::printf(
      "  %d of %d chains whole byte for byte with every reading once (%zu missing, %zu "
      "twice in all)\n",
      good, rounds, missing, doubled);
  return good == rounds ? 0 : 1;
}
