// Pictures of the main window and the terminal for the README, taken on the simulator:
//   xvfb-run -s "-screen 0 1600x900x24" shell_screens MAIN.png TERMINAL.png [IDENTIFY.png
//   READOUT.png]
// With the last two it also identifies the Office Climate logger (the report in the main
// window) and loads it to disk in full: the screen with the text viewer and Trendix2 showing
// the read-out. The home folder is a fresh temporary one; QLX_DONGLES=sim is set here.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>
#include <cstdio>

#include "tests/gui/shell/shell_fixture.h"
#include "win/main/text_viewer_form.h"
#include "win/main/upload_type.h"
#include "win/service/terminal_form.h"

using namespace qlx;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: shell_screens MAIN.png TERMINAL.png\n");
    return 2;
  }
  QApplication app(argc, argv);
  test::SimShell s({.time_scale = "0.1"});
  s.open(false, {980, 560});
  TFormShell& form = *s.form;
  auto* list = form.findChild<QListWidget*>("LoggerList");
  (void)s.wait_for([&] { return list->count() >= 5; });
  QTest::qWait(600);
  if (list->count() > 1) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
  }
  std::fprintf(stderr, "listed %d, current #%06X\n", list->count(),
               unsigned(form.state().current_serial));
  QWidget* term = reinterpret_cast<QWidget*>(form.windows().TerminalForm);
  term->findChild<QLineEdit*>("TerminalEdit")->setText(":I");
  term->findChild<QPushButton*>("Send")->click();
  QTest::qWait(1500);
  term->findChild<QLineEdit*>("TerminalEdit")->setText(">e 100 64");
  term->findChild<QPushButton*>("Send")->click();
  QTest::qWait(300);
  bool ok = form.grab().save(argv[1]) && term->grab().save(argv[2]);
  if (ok && argc >= 5) {
    term->hide();
    form.move(0, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    QTest::mouseClick(form.findChild<QPushButton*>("Identify"), Qt::LeftButton);
    QTest::qWait(300);
    ok = form.grab().save(argv[3]);
    // "Load to Disk", answered "Full" as soon as the question shows.
    QWidget* question = reinterpret_cast<QWidget*>(form.windows().UploadType);
    QTimer answer;
    answer.setInterval(50);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (!question->isVisible()) return;
      answer.stop();
      QTest::qWait(400);
      QTest::mouseClick(question->findChild<QPushButton*>("FullUpload"), Qt::LeftButton);
    });
    answer.start();
    QTest::mouseClick(form.findChild<QPushButton*>("Upload"), Qt::LeftButton);
    QWidget* text = reinterpret_cast<QWidget*>(form.windows().ViewForm);
    text->move(40, 420);
    QTest::qWait(5000);  // Trendix2 comes up as a program of its own
    // A warning box of the viewer would cover the chart; where xdotool is at hand it is
    // answered like a person would.
    QProcess::execute(
        "xdotool", {"search", "--name", "Trendix2 - ", "windowfocus", "--sync", "key", "Return"});
    QTest::qWait(1500);
    QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1110, 940);
    ok = ok && screen.save(argv[4]);
  }
  form.close();
  return ok ? 0 : 1;
}
