// Pictures of the network dialog and a sensor scan window for the README, taken on the
// simulator:
//   xvfb-run -s "-screen 0 1600x900x24" device_dialog_screens NETWORK.png SCAN.png
// The home folder is a fresh temporary one; QLX_DONGLES=sim is set here.
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cstdio>

#include "common/formats/d_node.h"
#include "tests/gui/shell/shell_fixture.h"
#include "win/parameters/network_form.h"
#include "win/sensors/one_wire_scan_form.h"
#include "workflows/identify.h"

using namespace qlx;

namespace {

// Makes the listed device `serial` current and identifies it.
bool identify(test::SimShell& s, uint32_t serial) {
  return s.select(serial) && identify_device(*s.form) == 1;
}

// Grabs the dialog `run` opens once `ready` holds, then closes it.
bool grab_dialog(QDialog& dlg, const char* path, std::function<bool()> ready,
                 std::function<void()> run) {
  bool ok = false;
  auto* t = new QTimer(&dlg);
  t->setInterval(100);
  QObject::connect(t, &QTimer::timeout, &dlg, [&, t] {
    if (!dlg.isVisible() || !ready()) return;
    t->stop();
    ok = dlg.grab().save(path);
    dlg.reject();
  });
  t->start();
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
  test::SimShell s({.time_scale = "0.1"});
  s.open(false);
  TFormShell& form = *s.form;
  ShellWindows w = form.windows();

  bool ok = identify(s, 0x00B201);
  ok = ok &&
       grab_dialog(
           *w.GSMSetup, argv[1], [] { return true; }, [&] { w.GSMSetup->run(par_state().d_node); });
  ok = ok && identify(s, 0x00A102);
  auto* apply = w.DsScan->findChild<QPushButton*>("ApplyBtn");
  ok = ok && grab_dialog(
                 *w.DsScan, argv[2], [&] { return apply->isEnabled(); },
                 [&] { w.DsScan->run(par_state().d_node); });
  std::fprintf(stderr, "%s\n", ok ? "pictures taken" : "failed");
  form.close();
  return ok ? 0 : 1;
}
