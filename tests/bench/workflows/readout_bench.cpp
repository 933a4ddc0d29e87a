// A read-out through the workflow against the driver's own read-out of the same memory, side
// by side in one run on the simulator's real air timing: the workflow must not slow the
// transfer down.
//   bench_workflow_readout [ROUNDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "common/core/config.h"
#include "driver/client/client_api.h"
#include "tests/fixtures/sim_world.h"
#include "workflows/identify.h"
#include "workflows/readout.h"

using namespace qlx;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t COLD = 0x00A102;  // 64 KiB, wrapped: every read-out takes all of it

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The driver alone: the batch a client sends, the file handed over, waiting for the end.
double driver_readout(test::SimWorld& w, int* bytes) {
  ShellDriver& d = w.drv;
  std::FILE* f = std::tmpfile();
  auto t0 = Clock::now();
  // Where the driver's full read-out of a wrapped memory begins: its oldest stored byte.
  d.upload_begin(f, int(upload_choice().full_start));
  d.select(w.host.st.current_net, w.host.st.current_serial);
  d.command("u -2");
  while (d.link_status() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  double s = seconds_since(t0);
  d.upload_end();
  *bytes = d.status().bytes_received;
  std::fclose(f);
  d.list_mode(false);
  return s;
}

double workflow_readout(test::SimWorld& w, int* bytes) {
  auto t0 = Clock::now();
  w.host.upload_answers = {UPLOAD_FULL};
  ReadoutRecord rec = readout_to_file(w.host);
  double s = seconds_since(t0);
  *bytes = rec.complete ? rec.bytes : -rec.bytes;
  std::remove(rec.path.c_str());
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 2;
  test::SimWorld world({}, 1.0);
  if (!world.wait_for_devices(5, 60000) || !world.choose(COLD)) {
    std::fprintf(stderr, "the simulated loggers were not heard\n");
    return 1;
  }
  if (identify_device(world.host) != 1) {
    std::fprintf(stderr, "identify failed\n");
    return 1;
  }
  std::printf("read-out of the wrapped 64 KiB memory of #%06X, real air timing\n", COLD);
  double drv_total = 0, wf_total = 0;
  long drv_bytes = 0, wf_bytes = 0;
  for (int r = 0; r < rounds; ++r) {
    int b1 = 0, b2 = 0;
    double t1 = driver_readout(world, &b1);
    double t2 = workflow_readout(world, &b2);
    std::printf(
        "  round %d: driver %6d bytes in %6.2f s (%7.0f B/s), workflow %6d bytes in %6.2f s "
        "(%7.0f B/s)\n",
        r + 1, b1, t1, b1 / t1, b2, t2, b2 / t2);
    drv_total += t1;
    wf_total += t2;
    drv_bytes += b1;
    wf_bytes += b2;
  }
  double drv_rate = drv_bytes / drv_total, wf_rate = wf_bytes / wf_total;
  std::printf("  driver %.0f B/s, workflow %.0f B/s: the workflow reaches %.1f%% of the driver\n",
              drv_rate, wf_rate, 100.0 * wf_rate / drv_rate);
  return 0;
}
