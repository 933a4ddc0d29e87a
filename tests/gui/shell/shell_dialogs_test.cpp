// The progress dialog, the terminal and the small dialogs of the shell.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "common/core/home_dir.h"
#include "shell_fixture.h"
#include "win/main/about_box.h"
#include "win/main/camera_picture_form.h"
#include "win/main/text_viewer_form.h"
#include "win/service/echo_settings.h"
#include "win/service/settings_form.h"
#include "win/service/terminal_form.h"
#include "win/shared/progress_dialog.h"

using namespace qlx;
using namespace qlx::test;

// Runs the shell's smaller windows on a scripted driver and checks what they show, return and
// leave behind, such as driver calls, log lines, message boxes and opened documents. transfer_wait
// blocks until the batch ends, so the progress tests register their steps with when_shown, or hook
// the driver's status reads, before they call it. With auto_finish off, a batch stays open until
// the test calls finish(), whose value the wait then returns. The file windows are fed from files
// written into the fixture's home folder.
class ShellDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  // QtTest calls this before each test. The terminal's e command changes the shared echo settings,
  // and a later test would otherwise start with them.
  void init() { echo_settings() = EchoSettings{}; }

  void transfer_shows_progress_and_returns_failure() {
    Shell s;
    s.show();
    s.drv.auto_finish = false;
    s.drv.command("i");
    // The values are total bytes, percent and signal strength, which the labels below show as 512,
    // 40% and 130.
    s.drv.set_status({512, 40, 130, 0});
    TTransfer* t = s.form->windows().Transfer;
    when_shown(t, [&] {
      QTest::qWait(120);
      QCOMPARE(t->findChild<QLabel*>("ProcLabel")->text(), QString("40%"));
      QCOMPARE(t->findChild<QProgressBar*>("ProgressBar")->value(), 40);
      QCOMPARE(t->findChild<QLabel*>("TransferLabel")->text(), QString("Total: 512 Bytes"));
      QVERIFY(t->findChild<QLabel*>("SigLab")->text().endsWith(" 130"));
      QVERIFY(t->findChild<QLabel*>("Label1")->isVisible());
      // Ends the batch. The negative result must come back from transfer_wait unchanged.
      s.drv.finish(-7);
    });
    QCOMPARE(s.form->transfer_wait("Read Device", TRANSFER_SHOW_TOTAL), -7);
    QCOMPARE(t->windowTitle(), QString("Read Device"));
    QVERIFY(!t->isVisible());
  }

  void transfer_cancel_waits_for_the_driver() {
    Shell s;
    s.show();
    s.drv.auto_finish = false;
    s.drv.command("u -2");
    TTransfer* t = s.form->windows().Transfer;
    // Checked after the wait, not in the steps: a QVERIFY failing there would return before
    // finish(-99), and the dialog would stay open for good.
    bool open_after_cancel = false;
    when_shown(t, [&] {
      QVERIFY(!t->findChild<QProgressBar*>("ProgressBar")->isVisible());
      QTest::mouseClick(t->findChild<QPushButton*>("CancelBtn"), Qt::LeftButton);
      t->reject();  // the close box and Escape also only ask the driver to stop
      t->close();
      QTest::qWait(120);
      open_after_cancel = t->isVisible();
      s.drv.finish(-99);
    });
    QCOMPARE(s.form->transfer_wait("Synchronise", TRANSFER_NO_PROGRESS), -99);
    QVERIFY(open_after_cancel);
    auto calls = s.drv.calls();
    // One cancel each for the button, reject() and close(). None of them may close the dialog, as
    // the batch is still running until the driver reports -99.
    QCOMPARE(std::count(calls.begin(), calls.end(), std::string("cancel")), 3);
  }

  // The result line and the prompt may arrive between the dialog's two reads of the driver;
  // the dialog must still return the batch's result, not the one before it.
  void transfer_returns_a_result_that_arrives_between_its_reads() {
    Shell s;
    s.show();
    s.drv.auto_finish = false;
    s.drv.command("i");
    int reads = 0;
    // The third read lands while the dialog is already polling, so finish(1) falls between a
    // status it has read and its next look at the driver.
    s.drv.after_status_read = [&reads](ScriptedDriver& d) {
      if (++reads == 3) d.finish(1);
    };
    QCOMPARE(s.form->transfer_wait("Identify", 0), 1);
    // Removed while reads still exists, as the Shell outlives that variable.
    s.drv.after_status_read = nullptr;
  }

  void transfer_without_link_returns() {
    Shell s;
    s.show();
    s.drv.set_link(-1, 0, 0);
    s.drv.finish(0);
    // Set again so that the wait starts without a link, whatever finish() did to the status. No
    // steps are registered: the call has to return by itself.
    s.drv.set_link(-1, 0, 0);
    QCOMPARE(s.form->transfer_wait("Identify", 0), 0);
  }

  void terminal_commands() {
    Shell s;
    s.show();
    TTerminalForm* term = s.form->windows().TerminalForm;
    auto* edit = term->findChild<QLineEdit*>("TerminalEdit");
    auto* text = term->findChild<QPlainTextEdit*>("Terminal");
    // Sends one line as a user would and returns the lines it produced. Clearing first keeps the
    // output of earlier commands out of the comparison.
    auto send = [&](const char* line) {
      text->clear();
      edit->setText(line);
      QTest::mouseClick(term->findChild<QPushButton*>("Send"), Qt::LeftButton);
      return lines_of(text->toPlainText());
    };
    using V = std::vector<std::string>;
    // A colon sends the rest to the interface and needs no device, while plain text does need one.
    // The last call is list:keep, not the command, because the device list is asked for again
    // afterwards.
    QCOMPARE(send(":h@I"), (V{"<Interface CMD: 'h@I' (No Device selected)>", "<OK>"}));
    QCOMPARE(s.drv.calls().back(), std::string("list:keep"));
    QCOMPARE(s.drv.commands().back(), std::string("h@I"));
    QVERIFY(edit->text().isEmpty());
    QVERIFY(!s.form->state().workflow_busy);
    QCOMPARE(send("hello"), (V{"<No Device selected>"}));
    QCOMPARE(s.side.beeps.back(), Beep::Stop);

    // The list has to be polled before row 0 can be selected. Net 3 and serial 0xABCD then appear
    // as 03:00ABCD in the select call.
    s.drv.set_devices({dev(3, 0xABCD)});
    s.poll_list();
    s.form->select_device(0);
    s.drv.clear_calls();
    QCOMPARE(send("hello"), (V{"<ASCII: 'hello' to #00ABCD>", "->'hello'"}));
    QCOMPARE(s.drv.calls(), (V{"select:03:00ABCD", "cmd:a hello", "list:keep"}));
    QCOMPARE(send(":v"), (V{"<Interface CMD: 'v' (Device selected: #00ABCD)>", "<OK>"}));
    // Without a link and with a failing result, the two kinds of command differ: the interface
    // command reports missing interfaces, text to the device a missing reply.
    s.drv.auto_result = -5;
    s.drv.set_link(-1, 0, 0);
    QCOMPARE(send(":v"), (V{"<No Interfaces>"}));
    QCOMPARE(send("hello"), (V{"<ASCII: 'hello' to #00ABCD>", "<No Reply>"}));

    // Numbers follow C notation: 0x10 is 16 here, and 010 further down is octal 8.
    QCOMPARE(send(">e 0x10 64"), (V{"<System CMD: 'e 0x10 64'>", "Echo: 16 Frames / 64 Bytes"}));
    // A count of 2000000 is not accepted, so the 16 frames from the line before stay in force.
    QCOMPARE(send(">e 2000000 64"),
             (V{"<System CMD: 'e 2000000 64'>", "Echo: 16 Frames / 64 Bytes"}));
    // Spaces before the letter are skipped, and with the size left out the earlier 64 bytes
    // remain.
    QCOMPARE(send(">  e 010"), (V{"<System CMD: '  e 010'>", "Echo: 8 Frames / 64 Bytes"}));
    QCOMPARE(send(">x"), (V{"<System CMD: 'x'>"}));
    QCOMPARE(send(""), V{});
  }

  // Typing into the terminal as it opens goes into the command line.
  void terminal_opens_ready_for_typing() {
    Shell s;
    s.show();
    QWidget* term = s.form->windows().TerminalForm;
    QApplication::setActiveWindow(term);
    QCOMPARE(term->focusWidget(), term->findChild<QLineEdit*>("TerminalEdit"));
    // Keys go to whichever widget has the focus, not to the edit by name, so this shows where a
    // user's typing would land. Return then sends the line.
    QTest::keyClicks(term->focusWidget(), ">e 7");
    QTest::keyClick(term->focusWidget(), Qt::Key_Return);
    QVERIFY(term->findChild<QPlainTextEdit*>("Terminal")->toPlainText().contains("Echo: 7 Frames"));
  }

  void terminal_keeps_300_lines_and_a_log() {
    Shell s;
    s.show();
    TTerminalForm* term = s.form->windows().TerminalForm;
    auto* text = term->findChild<QPlainTextEdit*>("Terminal");
    QVERIFY(term->is_open());
    term->findChild<QPushButton*>("ClearButton")->click();
    for (int i = 1; i <= 301; ++i) term->terminal_add("line " + std::to_string(i) + "\n");
    auto lines = lines_of(text->toPlainText());
    QCOMPARE(int(lines.size()), 300);
    QCOMPARE(term->line_count(), 300);
    QCOMPARE(lines.front(), std::string("line 2"));
    term->findChild<QCheckBox*>("Pause")->setChecked(true);
    term->terminal_add("paused");
    term->findChild<QCheckBox*>("Pause")->setChecked(false);
    QCOMPARE(lines_of(text->toPlainText()).back(), std::string("line 301"));
    QFile log(QString::fromStdString(term->log_file_path()));
    QVERIFY(QString::fromStdString(term->log_file_path()).contains("/data/log/log_"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QByteArray all = log.readAll();
    QVERIFY(all.contains("line 1\nline 2\n"));
    QVERIFY(all.endsWith("line 301\n"));
    QVERIFY(!all.contains("paused"));
  }

  void setup_cancel_restores_settings() {
    Shell s;
    s.show();
    std::string data = config().data_dir;
    auto* setup = s.form->windows().SettingsForm;
    // The settings are changed directly while the dialog is open. Cancel must restore the values
    // from before it opened, so rf_netz goes from 9 back to 1.
    when_shown(setup, [&] {
      config().data_dir = "/elsewhere";
      config().rf_netz = 9;
      setup->reject();
    });
    s.drv.clear_calls();
    QTest::mouseClick(s.find<QPushButton>("Setup"), Qt::LeftButton);
    QCOMPARE(config().data_dir, data);
    QCOMPARE(config().rf_netz, 1u);
    QCOMPARE(s.side.beeps.back(), Beep::Default);
    // Filling the link boxes on a live link sends the policy as a click would; closing
    // sends it once more.
    for (const std::string& c : s.drv.calls()) QCOMPARE(c, std::string("list:keep"));
    // The loop above would also pass on an empty list, so this makes sure the policy was sent at
    // all.
    QVERIFY(!s.drv.calls().empty());
    QVERIFY(!s.form->state().workflow_busy);
  }

  void help_and_about() {
    Shell s;
    s.show();
    // The manual built with the programs, in the place an install puts it; one in the home
    // folder comes first.
    QTest::mouseClick(s.find<QPushButton>("Help"), Qt::LeftButton);
    QCOMPARE(
        s.side.documents.back(),
        install_data_dir(QCoreApplication::applicationDirPath().toStdString()) + "/QLX_Shell.pdf");
    std::string pdf = s.path("QLX_Shell.pdf").toStdString();
    // A few bytes will do, as the lookup is tested and not the content. The path opened must
    // change from the installed manual to this one.
    s.write("QLX_Shell.pdf", "%PDF");
    QTest::mouseClick(s.find<QPushButton>("Help"), Qt::LeftButton);
    QCOMPARE(s.side.documents.back(), pdf);
    QTest::mouseClick(s.find<QPushButton>("Info"), Qt::LeftButton);
    QVERIFY(reinterpret_cast<QWidget*>(s.form->windows().AboutBox)->isVisible());
  }

  // The first line of ablink.dat is the address, shown without its scheme; the second is the
  // label. A label of a single character, such as X, gives way to the built-in name.
  void about_box_files_data() {
    QTest::addColumn<QString>("ablink");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("label");
    QTest::newRow("one-character label") << "https://qlx.invalid/\nX\n"
                                         << "qlx.invalid/"
                                         << "QLX-Shell";
    QTest::newRow("own label") << "http://qlx.invalid/a\nLab Edition\n"
                               << "qlx.invalid/a"
                               << "Lab Edition";
  }
  void about_box_files() {
    QFETCH(QString, ablink);
    QFETCH(QString, link);
    QFETCH(QString, label);
    Shell s;
    QImage(8, 8, QImage::Format_RGB32).save(s.path("about.bmp"), "BMP");
    s.write("ablink.dat", ablink.toStdString());
    // Built after both files are written, because the labels are checked without any further call
    // to load them.
    TAboutBox box;
    QCOMPARE(box.findChild<QLabel*>("Link")->text(), link);
    QCOMPARE(box.findChild<QLabel*>("ProjektLabel")->text(), label);
    QCOMPARE(box.findChild<QLabel*>("InfoZeile")->text(), QString("QLX-SHELL V3.99"));
    box.ProgramIconClick();
    // The icon opens the address with its scheme, although the label shows it without.
    QVERIFY(s.side.documents.back().rfind("http", 0) == 0);
  }

  void picture_window_checks_the_file() {
    Shell s;
    TCamForm cam;
    cam.set_path(s.path("missing.jpg").toStdString());
    cam.FormActivate();
    QVERIFY(s.has_box("Image '" + cam.path() + "' not found!"));
    // Exists but is too short and no picture, so the message must differ from the one for a
    // missing file.
    s.write("short.jpg", std::string(255, 'x'));
    cam.set_path(s.path("short.jpg").toStdString());
    cam.FormActivate();
    QVERIFY(s.has_box("Image '" + cam.path() + "' File Error!"));
    QVERIFY(!cam.has_picture());
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QVERIFY(img.save(s.path("good.jpg"), "JPEG"));
    // A small one-coloured JPEG can come out shorter than 256 bytes, so it is padded to pass the
    // size check. max() keeps a longer file from being cut.
    QFile::resize(s.path("good.jpg"), std::max<qint64>(QFile(s.path("good.jpg")).size(), 256));
    cam.set_path(s.path("good.jpg").toStdString());
    cam.FormActivate();
    QVERIFY(cam.has_picture());
    cam.findChild<QPushButton*>("DirBut")->click();
    QCOMPARE(s.side.folders.back(), s.home.path().toStdString());
  }

  void text_viewer_opens_folder_of_mixed_path() {
    Shell s;
    s.write("view.csv", "a;b\n1;2\n");
    TViewForm v;
    QVERIFY(v.load_file(s.path("view.csv").toStdString()));
    QCOMPARE(v.text(), QString("a;b\n1;2\n"));
    // The file does not exist and the result is ignored: the viewer must remember the path even
    // so. Its mixed separators become plain slashes for the folder, while the document is opened
    // under the path as given.
    v.load_file(s.home.path().toStdString() + "\\sub/x.csv");
    v.findChild<QPushButton*>("OpenButton")->click();
    QCOMPARE(s.side.folders.back(), s.home.path().toStdString() + "/sub");
    v.findChild<QPushButton*>("OpenBut")->click();
    QCOMPARE(s.side.documents.back(), s.home.path().toStdString() + "\\sub/x.csv");
  }
};

QTEST_MAIN(ShellDialogsTest)
#include "shell_dialogs_test.moc"
