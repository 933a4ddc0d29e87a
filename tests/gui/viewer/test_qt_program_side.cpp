// The Qt program side: boxes asked from worker threads reach the GUI thread and the worker
// gets the answer; the script answers in advance and reports strays; history keeps order.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <thread>

#include "common/core/log.h"
#include "qtside/qt_program_side.h"

using namespace qlx;

// Exercises QtProgramSide, the object through which message_ask, message_box and program_side()
// reach Qt. A side built on the stack installs itself for the free functions and gives way to the
// previous one when destroyed. Requests come either from a std::thread, where the main thread must
// keep its event loop turning so the answer can get back, or straight from the test, with a
// BoxScript or a timer playing the user. The remaining cases cover handing documents to the
// desktop.
class TestQtProgramSide : public QObject {
  Q_OBJECT
 private slots:
  void realBoxFromWorkerIsShownOnGuiThreadAndAnswered() {
    QtProgramSide side;
    // Press "Retry" on the box once it is up, from the GUI thread.
    QTimer presser;
    QString seen_text;
    QString seen_caption;
    QMessageBox::Icon seen_icon = QMessageBox::NoIcon;
    bool on_top = false;
    // activeModalWidget() is null until the box is up, so early ticks return and a later one tries
    // again. Everything is read before the click, because the click ends the box.
    connect(&presser, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      seen_text = box->text();
      seen_caption = box->windowTitle();
      seen_icon = box->icon();
      on_top = box->windowFlags() & Qt::WindowStaysOnTopHint;
      box->button(QMessageBox::Retry)->click();
    });
    presser.start(10);
    std::atomic<int> answer{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
      // Level 2 must come out as the Warning icon and caption, and the 3 fills the %d, which gives
      // "dongle <3> lost".
      answer = message_ask(2, Buttons::RetryCancel, "dongle <%d> lost", 3);
      done = true;
    });
    // The wait runs the event loop, which the worker's box needs. Joining first would block the
    // GUI thread while the worker waits for it, and neither would go on.
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 10000);
    worker.join();
    QCOMPARE(answer.load(), int(ANSWER_RETRY));
    // Plain text: the angle brackets arrive as typed.
    QCOMPARE(seen_text, QString("dongle <3> lost"));
    QVERIFY(seen_caption.endsWith("Warning"));
    QCOMPARE(seen_icon, QMessageBox::Warning);
    QVERIFY(on_top);
  }

  void escapeGivesTheSafeAnswer_data() {
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("answer");
    QTest::newRow("ok") << int(Buttons::Ok) << int(ANSWER_OK);
    QTest::newRow("ok-cancel") << int(Buttons::OkCancel) << int(ANSWER_CANCEL);
    QTest::newRow("yes-no") << int(Buttons::YesNo) << int(ANSWER_NO);
    QTest::newRow("yes-no-cancel") << int(Buttons::YesNoCancel) << int(ANSWER_CANCEL);
  }
  void escapeGivesTheSafeAnswer() {
    QFETCH(int, buttons);
    QFETCH(int, answer);
    QtProgramSide side;
    QTimer escaper;
    // show_box returns only when the box is answered, so the key press has to come from a timer
    // firing inside the box's own loop.
    connect(&escaper, &QTimer::timeout, [] {
      if (QWidget* w = QApplication::activeModalWidget()) QTest::keyClick(w, Qt::Key_Escape);
    });
    escaper.start(10);
    QCOMPARE(side.show_box(MsgLevel::Info, "c", "t", Buttons(buttons)), answer);
  }

  void scriptAnswersInOrderAndReportsStrays() {
    QtProgramSide side;
    BoxScript script;
    side.set_script(&script);
    script.expect("Autoprint", ANSWER_CANCEL);
    script.expect("", ANSWER_OK);
    QCOMPARE(message_ask(1, Buttons::OkCancel, "Autoprint is on"), int(ANSWER_CANCEL));
    QCOMPARE(message_box(3, "anything"), int(ANSWER_OK));
    QVERIFY2(script.problems().empty(), script.problems().c_str());

    std::string reported;
    script.on_problem = [&](const std::string& p) { reported = p; };
    // Both prepared answers are used up here. The stray box still gets Cancel, and it is reported
    // twice: at once through on_problem and later in problems().
    QCOMPARE(message_ask(1, Buttons::OkCancel, "surprise"), int(ANSWER_CANCEL));
    QCOMPARE(reported, std::string("unexpected box \"surprise\""));
    script.expect("never");
    std::string p = script.problems();
    QVERIFY(p.find("unexpected box \"surprise\"") != std::string::npos);
    QVERIFY(p.find("\"never\" never came") != std::string::npos);

    side.beep(Beep::Stop);
    QVERIFY(side.open_document("/x/y.csv"));
    QCOMPARE(script.beeps().size(), size_t(1));
    QCOMPARE(script.documents().front(), std::string("/x/y.csv"));
    // With a script set, the exit arrives as a ProcessExit exception, so the test process survives
    // it.
    QVERIFY_THROWS_EXCEPTION(ProcessExit, side.exit_process(3));
  }

  void historyFromWorkersArrivesOnGuiThreadInOrder() {
    QtProgramSide side;
    std::vector<std::string> lines;
    bool all_on_gui = true;
    side.set_history_sink([&](const std::string& l) {
      all_on_gui = all_on_gui && QThread::currentThread() == qApp->thread();
      lines.push_back(l);
    });
    std::thread worker([&] {
      for (int i = 0; i < 100; ++i) program_side().history_line("#line " + std::to_string(i));
    });
    // Joining before the event loop runs works only because history_line does not wait for the GUI
    // thread, unlike a box. The lines are delivered during the QTRY_COMPARE below.
    worker.join();
    QTRY_COMPARE(lines.size(), size_t(100));
    QVERIFY(all_on_gui);
    for (int i = 0; i < 100; ++i) QCOMPARE(lines[i], "#line " + std::to_string(i));
  }

  // Without a program for PDF files the desktop would fail in the background: the side says
  // it cannot open the manual instead of handing it over. xdg-open is never started then.
  void documentWithoutAProgramForItsTypeIsNotOpened() {
    QTemporaryDir bin;
    QString calls = bin.filePath("calls");
    auto tool = [&](const QString& name, const QString& body) {
      QFile f(bin.filePath(name));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(("#!/bin/sh\necho \"" + name + " $*\" >>" + calls + "\n" + body + "\n").toUtf8());
      f.close();
      f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    };
    tool("xdg-mime", "exit 0");  // knows no default program
    tool("xdg-open", "exit 0");
    QFile pdf(bin.filePath("QLX_Shell.pdf"));
    QVERIFY(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4\n");
    pdf.close();
    QByteArray path = qgetenv("PATH");
    // PATH holds nothing but the two fake tools, and it is put back before the checks because a
    // failing QVERIFY leaves the function at once.
    qputenv("PATH", bin.path().toUtf8());
    QtProgramSide side;
    bool opened = side.open_document(pdf.fileName().toStdString());
    qputenv("PATH", path);
    QVERIFY(!opened);
    QFile log(calls);
    QVERIFY(log.open(QIODevice::ReadOnly));
    // Each fake logs its name and arguments, so a started xdg-open would have added a second line.
    QCOMPARE(log.readAll(), QByteArray("xdg-mime query default application/pdf\n"));
  }

  void sideIsInstalledWhileAlive() {
    ProgramSide* before = &program_side();
    {
      QtProgramSide side;
      QCOMPARE(&program_side(), static_cast<ProgramSide*>(&side));
    }
    QCOMPARE(&program_side(), before);
  }
};

QTEST_MAIN(TestQtProgramSide)
#include "test_qt_program_side.moc"
