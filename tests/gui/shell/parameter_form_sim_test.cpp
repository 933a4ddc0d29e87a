// "Parameters..." end to end on the built-in simulated world: identify, edit in the dialog,
// transfer, identify again; a net change; writes the logger refuses; nothing changed.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>
#include <memory>

#include "common/core/config.h"
#include "common/formats/d_node.h"
#include "common/formats/par_file.h"
#include "common/formats/vp_help.h"
#include "shell_fixture.h"
#include "sim/logger/sim_logger.h"
#include "sim/transport/sim_transport.h"
#include "win/parameters/parameter_form.h"

using namespace qlx;
using namespace qlx::test;

// Drives one shell and one simulated logger through all the tests. Qt runs the slots in the order
// they are declared, and they build on each other: initTestCase() identifies the logger, the edit
// test needs its name still to be "Office Climate" and no parameter block received so far, and the
// net change comes last because it alters the "[01:" prefix by which the earlier steps find the
// row.
class ParamSimTest : public QObject, public SimShell {
  Q_OBJECT

  TParameterForm* dialog() { return form->windows().ParameterForm; }
  template <class T>
  T* in_dialog(const char* name) {
    // A missing control ends the run here with its name, instead of a null pointer crashing the
    // caller.
    T* w = dialog()->findChild<T*>(name);
    if (!w) qFatal("no control %s", name);
    return w;
  }
  // Key events make the line edit emit textEdited as for a user; setText() would not.
  void type_into(const char* name, const QString& text) {
    QLineEdit* e = in_dialog<QLineEdit>(name);
    e->selectAll();
    QTest::keyClicks(e, text);
  }
  bool has_line(const QString& part) {
    for (const std::string& l : history())
      if (QString::fromStdString(l).contains(part)) return true;
    return false;
  }
  // Counts lines, not occurrences: contains() adds 0 or 1 for each. Earlier tests leave their
  // lines in the history, so callers compare a count before with one after.
  int count_lines(const QString& part) {
    int n = 0;
    for (const std::string& l : history()) n += QString::fromStdString(l).contains(part);
    return n;
  }
  // Runs `fn` on the simulated logger, which must be there.
  template <class F>
  void on_logger(uint32_t serial, F fn) {
    // with_logger() gives no result that is checked here, so the flag is what tells a serial
    // without a logger from checks that passed.
    bool found = false;
    with_logger(serial, [&](sim::SimLogger& l) {
      found = true;
      fn(l);
    });
    QVERIFY(found);
  }
  // Fetches the list anew on each poll and gives up with false after `ms` milliseconds.
  bool wait_for_row(const QString& start, int ms = 30000) {
    return wait_for(
        [&] {
          QListWidget* l = list();
          for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->text().startsWith(start)) return true;
          return false;
        },
        ms);
  }
  void select_row(const QString& start) {
    QListWidget* l = find<QListWidget>("LoggerList");
    for (int i = 0; i < l->count(); ++i) {
      if (!l->item(i)->text().startsWith(start)) continue;
      // Item views take mouse events on their viewport, and visualItemRect() is in viewport
      // coordinates. Only the first matching row is clicked.
      QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(i)).center());
      return;
    }
    QFAIL("row not listed");
  }
  void identify() {
    // A busy machine may miss a radio answer now and then; a user would press it again.
    QPushButton* b = find<QPushButton>("Identify");
    for (int attempt = 0; attempt < 3; ++attempt) {
      // click() does nothing on a disabled button, which would look like a missed answer.
      QVERIFY(b->isEnabled());
      // Set back to 1 first, so that a 2 after the click can only come from this attempt and not
      // from an earlier identification.
      form->state().device_state = 1;
      b->click();
      if (form->state().device_state == 2) break;
    }
    QCOMPARE(form->state().device_state, 2);
  }
  // Opens "Parameters..." and lets `edit` work the dialog as a user would, then Transfer.
  void parameters(std::function<void()> edit) {
    // Stays false if the callback did not get past `edit`. It is checked right after the click on
    // "Parameters", so the callback must run while that click is still being handled, which also
    // keeps the captured locals alive.
    bool ran = false;
    QTimer::singleShot(0, this, [&] {
      QVERIFY(dialog()->isVisible());
      edit();
      ran = true;
      // Should Transfer leave the dialog open, it is rejected next; otherwise the click on
      // "Parameters" would not return.
      in_dialog<QPushButton>("TransferButton")->click();
      if (dialog()->isVisible()) dialog()->reject();
    });
    find<QPushButton>("Parameters")->click();
    QVERIFY(ran);
  }

 private slots:
  void initTestCase() {
    open();
    QVERIFY(wait_for_row("[01:#00A101]"));
    select_row("[01:#00A101]");
    identify();
  }
  void cleanupTestCase() { shut_down(); }

  void nothing_changed_sends_nothing() {
    // Compared with the count after the transfer, so writes made earlier do not matter.
    uint32_t writes = 0;
    on_logger(0xA101, [&](sim::SimLogger& l) { writes = l.counters().flash_writes; });
    // The name typed again as it was: Transfer is offered, but nothing differs.
    parameters([&] { type_into("NameEdit", "Office Climate"); });
    QVERIFY(has_line("Parameter Device #00A101: No Changes"));
    on_logger(0xA101, [&](sim::SimLogger& l) { QCOMPARE(l.counters().flash_writes, writes); });
  }

  void edits_reach_the_logger() {
    // Nothing was written to the logger before: every block it saw comes from this transfer.
    on_logger(0xA101, [](sim::SimLogger& l) { QCOMPARE(l.counters().param_blocks, 0u); });
    parameters([&] {
      type_into("NameEdit", "Lab Climate");
      type_into("PeriodEdit", "20");
      in_dialog<QComboBox>("PeriodUnit")->setCurrentIndex(1);
      type_into("AlarmPeriodEdit", "5");
      in_dialog<QComboBox>("AlarmPeriodUnit")->setCurrentIndex(1);
      type_into("AlarmLowEdit", "2.5");
      type_into("AlarmHighEdit", "28");
      // The alarm limits typed so far belong to channel 1 and are checked in channel[0]; what is
      // typed from here on goes to channel 2, which is channel[1].
      in_dialog<QSpinBox>("ChannelSpin")->setValue(2);
      QComboBox* type = in_dialog<QComboBox>("TypeList");
      int idx = type->findText(type_name(4));
      QVERIFY(idx >= 0);
      type->setCurrentIndex(idx);
      // setCurrentIndex() does not emit the activated signal that a user's choice does, so the
      // handler is called directly.
      dialog()->TypeListChange(idx);
      type_into("MultiEdit", "0.5");
      type_into("ScaleOffsetEdit", "-1");
    });
    QVERIFY(has_line("Name: 'Office Climate' -> 'Lab Climate'"));
    QVERIFY(has_line("Period: 10 min -> 20 min"));
    QVERIFY(has_line("Channel #2 Type: Humidity -> Analog (Universal)"));
    QVERIFY(has_line("Parameter Transfer to Device 01:#00A101 OK"));
    // The logger's param_blocks was 0 before, so it must now equal the mask of changed blocks: no
    // block missing and none sent beyond it.
    uint32_t mask = par_state().change_mask;
    on_logger(0xA101, [&](sim::SimLogger& l) { QCOMPARE(l.counters().param_blocks, mask); });

    // Wiped so that the values checked below can only have been read back from the logger by
    // identify().
    par_state().d_node = DNode{};
    identify();
    const DNode& d = par_state().d_node;
    QCOMPARE(QString(d.user.loggername), QString("Lab Climate"));
    // Periods count in steps of 2 seconds: 20 min are 1200 s, stored as 600, and the alarm period
    // of 5 min is 300 s, stored as 150.
    QCOMPARE(d.user.periode_2sec, 600u);
    QCOMPARE(d.user.periode_alarm, 150u);
    QCOMPARE(d.channel[0].alarm_low, 2.5);
    QCOMPARE(d.channel[0].alarm_hi, 28.0);
    QCOMPARE(d.channel[1].physkan, 4u);
    QCOMPARE(d.channel[1].steilheit, 0.5);
    QCOMPARE(d.channel[1].offset, -1.0);
    QVERIFY(wait_for_row("[01:#00A101]"));
    QVERIFY(QTest::qWaitFor(
        [&] {
          // The timer handler is called on each poll, so the list can take up the new name while
          // the test waits.
          form->MainTimerTimer();
          QListWidget* l = find<QListWidget>("LoggerList");
          for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->text().contains("Lab Climate")) return true;
          return false;
        },
        20000));
  }

  void refused_writes_are_retried() {
    // Two refusals match the two Retry answers queued below, so the third attempt goes through and
    // adds exactly one OK line.
    on_logger(0xA101, [](sim::SimLogger& l) { l.spec().refuse_param_writes = 2; });
    script->expect("Transfer failed! Retry?", ANSWER_RETRY);
    script->expect("Transfer failed! Retry?", ANSWER_RETRY);
    int before = count_lines("Parameter Transfer to Device 01:#00A101 OK");
    parameters([&] { type_into("NameEdit", "Retried"); });
    QCOMPARE(count_lines("Parameter Transfer to Device 01:#00A101 OK"), before + 1);
    // The file of the new set stays (two sets made within one second share a name, so the
    // folder's count says nothing).
    QVERIFY(QFile::exists(QString::fromStdString(par_file_path(par_state(), PAR_FILE_STAMPED))));
    QVERIFY2(script->problems().empty(), script->problems().c_str());
  }

  // The typed net has to show up everywhere the shell keeps it: in its state, the network field,
  // the frame title and the device row, with broadcast switched off.
  void a_new_net_takes_the_device_along() {
    script->expect("Device #00A101: Net changed: From 01 to 05");
    parameters([&] { type_into("NetEdit", "05"); });
    QCOMPARE(form->state().current_net, 5);
    QCOMPARE(find<QLineEdit>("NetworkEdit")->text(), QString("05"));
    QVERIFY(!find<QCheckBox>("BroadcastCheck")->isChecked());
    QCOMPARE(find<QGroupBox>("HistoryFrame")->title(), QString("Current Device: 05:#00A101"));
    QVERIFY(wait_for_row("[05:#00A101]"));
    QVERIFY2(script->problems().empty(), script->problems().c_str());
  }
};

QTEST_MAIN(ParamSimTest)
#include "parameter_form_sim_test.moc"
