// The shell's main window on the real driver client: the simulated dongles and loggers of
// the built-in world, then a qlx_netd --sim reached over TCP.
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "common/core/clock.h"
#include "common/core/config.h"
#include "driver/client/client_api.h"
#include "shell_fixture.h"
#include "tests/integration/client/subprocess.h"
#include "win/main/camera_picture_form.h"
#include "win/service/terminal_form.h"

using namespace qlx;
using namespace qlx::test;

namespace {
bool any_line(const std::vector<std::string>& v, const QString& pattern) {
  QRegularExpression re(pattern);
  return std::any_of(v.begin(), v.end(), [&](const std::string& s) {
    return re.match(QString::fromStdString(s)).hasMatch();
  });
}
}  // namespace

class ShellSimTest : public QObject, public SimShell {
  Q_OBJECT

  std::unique_ptr<Subprocess> netd;

  // Asks for the device list as the timer does, until `count` devices are listed.
  bool wait_for_devices(int count, int ms = 20000) {
    return wait_for([&] { return list()->count() >= count; }, ms);
  }
  // Lines from other threads reach the history through the event loop (and the timer's
  // queue): a link seen idle does not mean they are there yet.
  bool wait_line(const QString& pattern, int ms = 20000) {
    return wait_for([&] { return any_line(history(), pattern); }, ms);
  }

 public:
  // No server list: the interfaces are the local dongles and the daemons a case adds.
  ShellSimTest() : SimShell({.server_list = false}) {}

 private slots:
  void initTestCase() {
    QDir(home.path()).mkdir("cache");
    QFile name(home.filePath("cache/A101.tmp"));
    QVERIFY(name.open(QIODevice::WriteOnly));
    name.write("Office\0", 7);
    name.close();
  }
  void cleanupTestCase() { shut_down(); }

  void local_dongles_fill_the_list() {
    open();
    QCOMPARE(find<QComboBox>("ServerCombo")->currentText(), QString("(PC local)"));
    QVERIFY(wait_idle());
    QCOMPARE(drv->dongle_count(), 2);
    QVERIFY(find<QPushButton>("ScanBut")->isEnabled());
    QVERIFY(wait_line("^\\(Re-\\)Connect to Interface\\(s\\): '\\(PC local\\)'$"));
    QVERIFY(wait_line("^Found 2 Wireless USB-Dongle\\(s\\):$"));
    QVERIFY(wait_for_devices(5));
    std::vector<std::string> lines = list_lines();
    QCOMPARE(int(lines.size()), 5);
    QCOMPARE(find<QGroupBox>("NetFrame")->title(), QString("Devices: 5"));
    // Two dongles: every line carries the dongle part; sorted by serial number.
    QVERIFY2(QString::fromStdString(lines[0]).startsWith("[01:#00A101] ["), lines[0].c_str());
    QVERIFY2(QString::fromStdString(lines[0]).endsWith(" 'Office'"), lines[0].c_str());
    QVERIFY(QString::fromStdString(lines[4]).startsWith("[02:#00B202] ["));
    QVERIFY(any_line(lines, "^\\[02:#00B202\\] \\[.{10}\\] \\d+ \\((B\\d)?( A\\d)?\\).*<<BOOT"));
    QVERIFY2(script->problems().empty(), script->problems().c_str());
  }

  void select_and_run_batches() {
    QVERIFY(form);
    QListWidget* l = find<QListWidget>("LoggerList");
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(1)).center());
    QCOMPARE(form->state().current_serial, 0x00A102);
    QCOMPARE(find<QLineEdit>("NetworkEdit")->text(), QString("01"));

    // A batch behind the progress dialog: it closes on the driver's end of batch.
    form->state().workflow_busy = true;
    drv->select(form->state().current_net, form->state().current_serial);
    drv->command("i");
    int r = form->transfer_wait("Identify Device 01:#00A102", 0);
    int last = client().status.last_result;
    drv->list_mode(false);
    form->state().workflow_busy = false;
    // Whatever the radio made of it, the dialog hands back the batch's own result.
    QCOMPARE(r, last);
    QVERIFY(r != 0);
    if (r == 1) QVERIFY(client().buffers.ident_length >= 31);

    // The terminal sends a batch of two command lines and shows what comes back.
    TTerminalForm* term = form->windows().TerminalForm;
    auto* text = term->findChild<QPlainTextEdit*>("Terminal");
    text->clear();
    term->findChild<QLineEdit*>("TerminalEdit")->setText(":I@h");
    term->findChild<QPushButton*>("Send")->click();
    QVERIFY(wait_idle());
    QVERIFY(text->toPlainText().contains("<Interface CMD: 'I@h' (Device selected: #00A102)>"));
    QVERIFY(text->toPlainText().contains("<OK>"));
  }

  // Cancelling a running command gives two prompts; the next batch behind the progress
  // dialog still gets its own result, not the end of the cancelled one.
  void batch_after_a_cancel_waits_for_its_own_end() {
    QVERIFY(form);
    for (int round = 0; round < 10; ++round) {
      QVERIFY(wait_idle());
      form->state().workflow_busy = true;
      drv->command("B200 200");
      QTest::qWait(5);
      drv->cancel();
      while (drv->link_status() != 0) {
      }
      drv->command("B3 100");
      int r = form->transfer_wait("Beep", 0);
      form->state().workflow_busy = false;
      QCOMPARE(r, 1);
      QCOMPARE(drv->link_status(), 0);
    }
  }

  void tcp_interface_of_a_netd() {
    QVERIFY(form);
    std::string exe = QCoreApplication::applicationDirPath().toStdString() + "/qlx_netd";
    netd = std::make_unique<Subprocess>(
        std::vector<std::string>{exe, "--sim", "--listen", "127.0.0.1:0"});
    QVERIFY(netd->running());
    int port = 0;
    for (int i = 0; i < 50 && port == 0; ++i) {
      std::string line = netd->line();
      if (line.empty()) break;
      auto at = line.find("listening on 127.0.0.1:");
      if (at != std::string::npos) port = std::stoi(line.substr(at + 23));
    }
    QVERIFY(port > 0);
    std::string entry = "netd (TCP:" + std::to_string(port) + ":127.0.0.1)";
    auto* combo = find<QComboBox>("ServerCombo");
    combo->addItem(QString::fromStdString(entry));
    combo->setCurrentIndex(combo->count() - 1);
    find<QPushButton>("TCPButton")->click();
    QVERIFY(QTest::qWaitFor([&] { return (drv->link_kind() & 2) != 0; }, 10000));
    QVERIFY(wait_idle());
    QVERIFY(QTest::qWaitFor(
        [&] {
          form->MainTimerTimer();
          return drv->dongle_count() == 2;
        },
        10000));
    // The current device is taken up again when the new interface hears it.
    QCOMPARE(form->state().device_state, 0);
    if (!wait_for_devices(5)) {
      for (const auto& l : history()) qWarning("history: %s", l.c_str());
      for (const auto& l : list_lines()) qWarning("list: %s", l.c_str());
      QFAIL("the device list of the network interface did not fill");
    }
    QCOMPARE(form->state().current_serial, 0x00A102);
    QCOMPARE(form->state().device_state, 1);
    QVERIFY(wait_line(QRegularExpression::escape(
        QString::fromStdString("(Re-)Connect to Interface(s): '" + entry + "'"))));
    QVERIFY2(script->problems().empty(), script->problems().c_str());
    form->close();
    form.reset();
    netd.reset();
  }

  // "Take a Picture" on a camera interface: the daemon takes it, the shell fetches it into
  // the pictures folder and shows it.
  void picture_of_a_camera_netd() {
    std::string exe = QCoreApplication::applicationDirPath().toStdString() + "/qlx_netd";
    netd = std::make_unique<Subprocess>(
        std::vector<std::string>{exe, "--sim", "--camera", "--fetch-dir", home.path().toStdString(),
                                 "--listen", "127.0.0.1:0"});
    int port = 0;
    for (int i = 0; i < 50 && port == 0; ++i) {
      std::string line = netd->line();
      if (line.empty()) break;
      auto at = line.find("listening on 127.0.0.1:");
      if (at != std::string::npos) port = std::stoi(line.substr(at + 23));
    }
    QVERIFY(port > 0);
    open();
    std::string entry = "cam (TCP:" + std::to_string(port) + ":127.0.0.1)";
    auto* combo = find<QComboBox>("ServerCombo");
    combo->addItem(QString::fromStdString(entry));
    combo->setCurrentIndex(combo->count() - 1);
    find<QPushButton>("TCPButton")->click();
    auto* cam = find<QPushButton>("CamBtn");
    QVERIFY(QTest::qWaitFor(
        [&] {
          form->MainTimerTimer();
          return cam->isEnabled();
        },
        10000));
    QTest::mouseClick(cam, Qt::LeftButton);
    TCamForm* pic = form->windows().CamForm;
    QVERIFY(pic->isVisible());
    QVERIFY(pic->has_picture());
    QVERIFY(QString::fromStdString(pic->path()).contains("/pictures/cam_"));
    QVERIFY(QFile::exists(QString::fromStdString(pic->path())));
    QVERIFY(any_line(history(), "^Upload OK, Size:\\d+ kB$"));
    QVERIFY2(script->problems().empty(), script->problems().c_str());
    pic->close();
    form->close();
    form.reset();
    netd.reset();
  }
};

QTEST_MAIN(ShellSimTest)
#include "shell_sim_test.moc"
