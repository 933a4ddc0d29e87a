// A logger firmware update as the shell sends it (the driver client's image batch: boot
// loader in, the chunks, boot loader out) through the local driver and the simulated air at
// real-time air timing, against the air time its chunks need. Prints; never fails a build.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/core/clock.h"
#include "common/core/program_side.h"
#include "driver/client/client_api.h"
#include "driver/link/dongle_transport.h"
#include "driver/radio/radio_commands.h"
#include "sim/dongle/air.h"
#include "sim/logger/logger_world.h"
#include "sim/logger/sim_logger.h"
#include "sim/transport/sim_transport.h"
#include "tests/fixtures/firmware_maker.h"
#include "tests/integration/radio/radio_rig.h"

using namespace qlx;

namespace {

constexpr uint32_t SN = 0x0E0001;

// One chunk on the simulated radio: the request (address and data in a frame of 12 more),
// the logger's acknowledgement (a bare frame), a turnaround before each and the logger's
// 2 ms.
double chunk_air_ms(int n) {
  return sim::Air::air_ms(2 + n + 12) + sim::Air::air_ms(12) + 2 * sim::Air::TURNAROUND_MS + 2;
}

bool wait_idle(int ms = 60000) {
  uint64_t end = tick_ms() + uint64_t(ms);
  while (client().link.link_status == 1 && tick_ms() < end) sleep_ms(1);
  return client().link.link_status == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int size = argc > 1 ? std::atoi(argv[1]) : 16384;
  RecordingSide side;
  set_program_side(&side);
  set_time_scale(1.0);
  sim::sim_loggers_register();
  radio_commands_register();
  auto world = test::world_json({test::logger_json(SN, {{"wake_period_ms", 600000}})});
  auto t = std::make_unique<SimTransport>(std::make_unique<sim::World>(world));
  SimTransport* transport = t.get();
  set_dongle_transport(std::move(t));
  drv_start("(PC local)");
  wait_idle();

  std::string path = "/tmp/qlx_bench_fw.BIN";
  fixture::write_bytes(path, fixture::logger_firmware(0x24, size));
  static ImageBuffer img;
  int length = image_load(img, path);
  std::remove(path.c_str());
  if (length <= 0) return 1;
  double air = 0;
  int chunks = 0;
  for (int sent = 0; sent < img.length; sent += 128, ++chunks)
    air += chunk_air_ms(std::min(128, img.length - sent));

  drv_select(1, long(SN));
  wait_idle();
  uint64_t t0 = tick_ms();
  int sent = image_send(img, 'W');
  bool ended = wait_idle(600000);
  double ms = double(tick_ms() - t0);
  int version = 0;
  transport->world().air().call([&] {
    for (int i = 0; i < transport->world().air().device_count(); ++i)
      if (auto* l = dynamic_cast<sim::SimLogger*>(&transport->world().air().device(i)))
        version = l->identify_record(0)[2];
  });
  std::printf("firmware update %d bytes (%d chunks): sent %d, ended %d, result %d, version $%X\n",
              img.length, chunks, sent, ended, int(client().status.last_result), version);
  std::printf(
      "  batch %.0f ms (boot loader in and out included), air time of the chunks %.0f ms: "
      "%.1f%%\n",
      ms, air, 100.0 * ms / air);
  drv_stop();
  set_dongle_transport(nullptr);
  set_program_side(nullptr);
  return 0;
}
