// The parameter dialog on the built-in world's loggers: opening it filled, and changing the
// channel shown (the window must answer at once: under 100 ms and 20 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSpinBox>
#include <cstring>
#include <memory>
#include <vector>

#include "common/formats/d_node.h"
#include "sim/dongle/world.h"
#include "sim/logger/logger_world.h"
#include "sim/logger/sim_logger.h"
#include "win/parameters/parameter_form.h"

using namespace qlx;

namespace {

// The parameter sets of the built-in world's loggers, as an identify would parse them.
std::vector<DNode>& world_sets() {
  // Parsed on the first call and kept for the process, so both benchmarks share one list and the
  // parsing stays outside their timed loops.
  static std::vector<DNode> sets = [] {
    std::vector<DNode> out;
    sim::sim_loggers_register();
    std::unique_ptr<sim::World> w = sim::World::builtin();
    sim::Air& air = w->air();
    for (int i = 0; i < air.device_count(); ++i) {
      auto* l = dynamic_cast<sim::SimLogger*>(&air.device(i));
      if (!l) continue;
      std::vector<uint8_t> img = l->image();
      ParState ps;
      std::memcpy(ps.device_image, img.data(), std::min(img.size(), sizeof ps.device_image));
      ps.image_len = int(img.size());
      // Only nodes with at least one channel get in, which keeps the modulo by the channel count
      // in BM_ChangeChannel valid.
      if (par_image_parse(ps) == 0 && ps.d_node.os.anz_lkan > 0) out.push_back(ps.d_node);
    }
    return out;
  }();
  return sets;
}

void BM_OpenFilled(benchmark::State& state) {
  TParameterForm form;
  std::vector<DNode>& sets = world_sets();
  RemoteFlags rf;
  size_t i = 0;
  for (auto _ : state) {
    // The form gets a fresh copy each pass, so an edit to it cannot reach the shared list.
    DNode node = sets[i++ % sets.size()];
    form.fill(node, rf);
    form.show();
    QApplication::processEvents();
    // Without hiding, the next show() would find the window already visible and open nothing.
    form.hide();
  }
  state.counters["loggers"] = double(sets.size());
}
BENCHMARK(BM_OpenFilled)->Unit(benchmark::kMillisecond);

void BM_ChangeChannel(benchmark::State& state) {
  TParameterForm form;
  std::vector<DNode>& sets = world_sets();
  DNode node = sets[0];
  // The comparison is strict, so on a tie the earlier logger stays.
  for (const DNode& d : sets)
    if (d.os.anz_lkan > node.os.anz_lkan) node = d;
  RemoteFlags rf;
  form.fill(node, rf);
  form.show();
  QApplication::processEvents();
  auto* spin = form.findChild<QSpinBox*>("ChannelSpin");
  int n = int(node.os.anz_lkan);
  int k = 0;
  for (auto _ : state) {
    // With n = 4 the values run 2, 3, 4, 1, so each pass is a real change; with n = 1 the value
    // stays 1 and QSpinBox signals nothing.
    spin->setValue(1 + (++k % n));
    QApplication::processEvents();
  }
  state.counters["channels"] = n;
}
BENCHMARK(BM_ChangeChannel)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform while QApplication is constructed, so this must come first; a value
  // already set wins.
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
