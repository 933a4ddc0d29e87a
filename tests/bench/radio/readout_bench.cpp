// Read-out through the real driver and the simulated air:
//  1. throughput of block-read runs on the real-time air timing, against what that timing
//     allows for one request and its reply per 128-byte chunk;
//  2. a full read-out of 256 KiB with 10% of the frames lost, continued from where each
//     attempt stopped, the bytes that reached the client checked against the memory.
// Options: --scale F (time scale of part 1, default 1 = real time), --bytes N (part 1 size).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/core/clock.h"
#include "sim/dongle/air.h"
#include "tests/integration/radio/radio_rig.h"

using namespace qlx;
using namespace qlx::test;

namespace {

constexpr uint32_t SN = 0x0D0001;

// Air time of one chunk on the simulated radio: the dongle's request (5 data bytes), the
// reply (128 data bytes), a turnaround before each and the logger's 2 ms of processing.
double allowed_bytes_per_s() {
  double ms =
      sim::Air::air_ms(5 + 12) + sim::Air::air_ms(128 + 12) + 2 * sim::Air::TURNAROUND_MS + 2;
  return 128.0 * 1000.0 / ms;
}

void throughput(double scale, uint32_t bytes) {
  RadioRig rig(world_json({logger_json(
                   SN, {{"fill", bytes}, {"memory_size", 262144}, {"wake_period_ms", 600000}})}),
               scale);
  rig.select(SN, 1);
  std::vector<uint8_t> mem;
  rig.with_logger(SN, [&](sim::SimLogger& l) { mem = l.memory().stored(); });
  uint64_t t0 = tick_ms();
  Batch b = rig.run({"u -2"}, 3600000);
  double program_s = double(tick_ms() - t0) / 1000.0;
  std::vector<uint8_t> got = b.data('U');
  // The driver's own duration counts from the first reply; the identify before it is not
  // part of the memory transfer.
  int duration_ms = 0;
  for (const std::string& l : b.lines)
    if (l.rfind("$R", 0) == 0) duration_ms = std::atoi(std::strchr(l.c_str(), ' ') + 1);
  double rate = duration_ms > 0 ? double(got.size()) * 1000.0 / duration_ms : 0;
  std::printf("read-out %zu bytes: result %d, %s\n", got.size(), b.result,
              got == mem ? "bytes equal the memory" : "BYTES DIFFER");
  std::printf("  batch %.1f s, transfer %.1f s (program time, scale %g)\n", program_s,
              duration_ms / 1000.0, scale);
  std::printf("  throughput %.0f bytes/s; air timing allows %.0f bytes/s; ratio %.3f\n", rate,
              allowed_bytes_per_s(), rate / allowed_bytes_per_s());
}

void lossy(double scale) {
  RadioRig rig(
      world_json({logger_json(
                     SN, {{"fill", 262144}, {"memory_size", 262144}, {"wake_period_ms", 600000}})},
                 0.10),
      scale);
  std::vector<uint8_t> mem;
  rig.with_logger(SN, [&](sim::SimLogger& l) { mem = l.memory().stored(); });
  std::vector<uint8_t> got;
  int attempts = 0, result = 0;
  bool wrong = false;
  auto real0 = std::chrono::steady_clock::now();
  uint64_t t0 = tick_ms();
  // As the read-out workflow does: each attempt continues at the next address expected.
  while (result != 1 && attempts < 2000) {
    ++attempts;
    std::string cmd = got.empty() ? "u -2" : "u " + std::to_string(got.size());
    Batch b = rig.run({"s1 $1 0", "s17 $1 $D0001", cmd}, 3600000);
    result = b.result;
    for (const ReportFrame& f : b.frames) {
      if (f.type != 'U') continue;
      if (f.address != got.size()) {
        wrong = true;  // a gap or a repeat
        break;
      }
      got.insert(got.end(), f.data.begin(), f.data.end());
    }
    if (wrong) break;
  }
  double real_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - real0).count();
  bool exact =
      !wrong && got.size() <= mem.size() && std::equal(got.begin(), got.end(), mem.begin());
  std::printf(
      "10%% frame loss, %zu bytes: %s after %d attempts at address %zu; %s\n", mem.size(),
      result == 1 ? "completed" : "stopped", attempts, got.size(),
      exact ? "every byte received equals the memory, none repeated" : "RECEIVED BYTES ARE WRONG");
  std::printf("  %.0f s program time (%.1f s real at scale %g)\n", double(tick_ms() - t0) / 1000.0,
              real_s, scale);
}

}  // namespace

int main(int argc, char** argv) {
  double scale = 1.0, loss_scale = 0.02;
  uint32_t bytes = 65536;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--scale")) scale = std::atof(argv[i + 1]);
    if (!std::strcmp(argv[i], "--bytes")) bytes = uint32_t(std::atol(argv[i + 1]));
    if (!std::strcmp(argv[i], "--loss-scale")) loss_scale = std::atof(argv[i + 1]);
  }
  throughput(scale, bytes);
  lossy(loss_scale);
  return 0;
}
