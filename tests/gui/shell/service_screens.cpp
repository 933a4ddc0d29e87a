// Pictures of the setup dialog and the band scan view for the README, taken on the simulator:
//   xvfb-run -s "-screen 0 1600x900x24" service_screens SETUP.png SCAN.png
// The home folder is a fresh temporary one; QLX_DONGLES=sim is set here.
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cstdio>

#include "tests/gui/shell/shell_fixture.h"
#include "win/service/band_scan_form.h"
#include "win/service/settings_form.h"

using namespace qlx;

namespace {
// Grabs the modal dialog about to open once it has settled, then closes it.
void grab_when_shown(QDialog* d, const char* path, int settle_ms, bool& ok) {
  auto* t = new QTimer(d);
  t->setInterval(20);
  QObject::connect(t, &QTimer::timeout, d, [=, &ok] {
    if (!d->isVisible()) return;
    t->stop();
    t->deleteLater();
    QTimer::singleShot(settle_ms, d, [=, &ok] {
      ok = d->grab().save(path) && ok;
      d->reject();
    });
  });
  t->start();
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: service_screens SETUP.png SCAN.png\n");
    return 2;
  }
  QApplication app(argc, argv);
  test::SimShell s({.time_scale = "1"});
  s.open(false, {980, 560});
  TFormShell& form = *s.form;
  WindowClientDriver& drv = *s.drv;
  auto* list = form.findChild<QListWidget*>("LoggerList");
  (void)s.wait_for([&] { return list->count() >= 1; });
  if (list->count() > 0)
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
  (void)QTest::qWaitFor([&] { return drv.link_status() == 0; }, 10000);
  bool ok = true;
  grab_when_shown(form.windows().SettingsForm, argv[1], 300, ok);
  form.findChild<QPushButton*>("Setup")->click();
  (void)QTest::qWaitFor([&] { return drv.link_status() == 0; }, 10000);
  grab_when_shown(form.windows().RssiForm, argv[2], 1500, ok);
  form.findChild<QPushButton*>("ScanBut")->click();
  form.close();
  return ok ? 0 : 1;
}
