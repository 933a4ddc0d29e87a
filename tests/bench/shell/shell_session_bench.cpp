// A shell session on the built-in simulated world in real time, traced: how long from the
// start to a connected window with a filled device list, and the longest stretch the
// user-interface thread spent in one event (the window must never freeze).
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>
#include <cstdio>
#include <map>

#include "tests/gui/shell/shell_fixture.h"

using namespace qlx;

namespace {

// Times every event the application delivers, by the receiver's class and the event type.
class TracedApp : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (depth_++ > 0) {
      bool r = QApplication::notify(receiver, event);
      --depth_;
      return r;
    }
    QElapsedTimer t;
    t.start();
    bool r = QApplication::notify(receiver, event);
    qint64 us = t.nsecsElapsed() / 1000;
    --depth_;
    if (tracing && us > longest_us) {
      longest_us = us;
      longest_what =
          QString("%1 event %2").arg(receiver->metaObject()->className()).arg(int(event->type()));
    }
    if (tracing && us > 50000) ++over_50ms;
    if (tracing) ++events;
    return r;
  }
  bool tracing = false;
  qint64 longest_us = 0;
  QString longest_what;
  long events = 0;
  int over_50ms = 0;

 private:
  int depth_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (qgetenv("DISPLAY").isEmpty() && qgetenv("QT_QPA_PLATFORM").isEmpty())
    qputenv("QT_QPA_PLATFORM", "offscreen");
  TracedApp app(argc, argv);
  qputenv("QLX_TIME_SCALE", "1");
  test::SimShell s;
  WindowClientDriver& drv = *s.drv;

  // The event loop's own view: a 5 ms timer that cannot fire while the thread is held up.
  QElapsedTimer probe_clock;
  qint64 last_probe = -1, longest_gap = 0;
  QTimer probe;
  probe.setInterval(5);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    qint64 now = probe_clock.elapsed();
    if (last_probe >= 0 && now - last_probe > longest_gap) longest_gap = now - last_probe;
    last_probe = now;
  });
  probe_clock.start();
  probe.start();

  QElapsedTimer clock;
  clock.start();
  app.tracing = true;
  s.open(false);
  TFormShell& form = *s.form;
  auto* list = form.findChild<QListWidget*>("LoggerList");
  bool connected =
      QTest::qWaitFor([&] { return drv.link_status() == 0 && drv.dongle_count() == 2; }, 20000);
  qint64 connected_ms = clock.elapsed();
  bool filled = QTest::qWaitFor([&] { return list->count() >= 5; }, 60000);
  qint64 filled_ms = clock.elapsed();

  // The operator's part of the session: a device, a terminal batch, a batch behind the
  // progress dialog, a reconnect.
  if (list->count() > 1) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
  }
  QWidget* term = reinterpret_cast<QWidget*>(form.windows().TerminalForm);
  term->findChild<QLineEdit*>("TerminalEdit")->setText(":I");
  term->findChild<QPushButton*>("Send")->click();
  form.state().workflow_busy = true;
  drv.select(form.state().current_net, form.state().current_serial);
  drv.command("i");
  int identify = form.transfer_wait("Identify", 0);
  drv.list_mode(false);
  form.state().workflow_busy = false;
  form.findChild<QPushButton*>("TCPButton")->click();
  bool refilled = QTest::qWaitFor([&] { return list->count() >= 5; }, 60000);
  qint64 session_ms = clock.elapsed();
  form.close();
  app.tracing = false;

  std::printf("shell session on the simulated world (real time, one beacon period = 8 s)\n");
  std::printf("  connected to (PC local), 2 dongles:  %s after %lld ms\n", connected ? "yes" : "NO",
              connected_ms);
  std::printf("  device list filled (5 loggers):     %s after %lld ms\n", filled ? "yes" : "NO",
              filled_ms);
  std::printf("  identify behind the progress dialog: result %d\n", identify);
  std::printf("  list filled again after reconnect:   %s, session %lld ms\n",
              refilled ? "yes" : "NO", session_ms);
  std::printf("  longest gap between 5 ms ticks of the event loop: %lld ms\n", longest_gap);
  // An event that runs a nested loop (modal dialog, connect behind) counts whole here,
  // though the window kept handling events meanwhile; the gap above is what freezes.
  std::printf("  events on the user-interface thread: %ld, longest %.1f ms (%s), %d over 50 ms\n",
              app.events, app.longest_us / 1000.0, qPrintable(app.longest_what), app.over_50ms);
  return 0;
}
