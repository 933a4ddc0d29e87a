// Pictures of the network dialog and a sensor scan window for the README, taken on the
// simulator:
//   xvfb-run -s "-screen 0 1600x900x24" device_dialog_screens NETWORK.png SCAN.png
#include <QApplication>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <cstring>

#include "common/formats/d_node.h"
#include "sim/logger/logger_world.h"
#include "sim/logger/sim_logger.h"
#include "win/gsm_setup.h"

using namespace qlx;

namespace {

// The parameter set of a logger of the built-in world, as an identify would bring it.
DNode builtin_set(uint32_t serial) {
  for (const nlohmann::json& j : sim::builtin_loggers_json()) {
    sim::LoggerSettings spec = sim::logger_settings_from_json(j);
    if (spec.serial != serial) continue;
    sim::SimLogger l(spec, 1000);
    ParState ps;
    std::vector<uint8_t> img = l.image();
    std::memcpy(ps.device_image, img.data(), img.size());
    ps.image_len = int(img.size());
    par_image_parse(ps);
    return ps.d_node;
  }
  return DNode{};
}

bool grab_dialog(QDialog& dlg, const char* path, std::function<int()> run) {
  bool ok = false;
  QTimer::singleShot(800, &dlg, [&] {
    ok = dlg.grab().save(path);
    dlg.reject();
  });
  run();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: device_dialog_screens NETWORK.png SCAN.png\n");
    return 2;
  }
  QApplication app(argc, argv);
  DNode gsm = builtin_set(0xB201);
  TGSMSetup net;
  bool ok = grab_dialog(net, argv[1], [&] { return net.run(gsm); });
  return ok ? 0 : 1;
}
