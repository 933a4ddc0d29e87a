// The parameter-set dialogs on the real driver client and the simulated loggers of the
// built-in world: sensor scans, tare, network settings.
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>
#include <cstring>
#include <memory>

#include "common/core/config.h"
#include "common/formats/d_node.h"
#include "common/formats/readout_decoder.h"
#include "shell_fixture.h"
#include "win/parameters/network_form.h"
#include "win/parameters/tare_form.h"
#include "win/sensors/coefficients_form.h"
#include "win/sensors/one_wire_scan_form.h"
#include "win/sensors/two_wire_scan_form.h"
#include "win/service/settings_form.h"
#include "workflows/identify.h"
#include "workflows/param_transfer.h"

using namespace qlx;
using namespace qlx::test;

// Drives the parameter dialogs against simulated loggers reached through the real driver client. A
// test first identifies a logger by serial, which fills the shared par_state(), then queues its
// clicks with when_ready and starts the dialog. The queueing has to come first, since run()
// returns only when the dialog is closed; the edited node is checked after that. All tests share
// one shell and one simulated world, so what a test writes to a logger stays there for later ones.
// The last test gives 00A103 a new number and therefore has to follow the scan that needs the old
// one.
class DeviceDialogsSimTest : public QObject, public SimShell {
  Q_OBJECT

  template <class T>
  T* find(QObject* o, const char* name) {
    T* c = o->findChild<T*>(name);
    // qFatal ends the program, so callers use the returned pointer without a null check.
    if (!c) qFatal("no control %s", name);
    return c;
  }
  // Makes the device with `serial` current and identifies it.
  bool identify(uint32_t serial) {
    if (!select(serial)) return false;
    // The window's timer handler is run by hand between the selection and the identify, without
    // waiting for the timer to fire.
    form->MainTimerTimer();
    return identify_device(*form) == 1;
  }

 private slots:
  void initTestCase() { open(); }
  void cleanupTestCase() { shut_down(); }

  void one_wire_scan_of_the_cold_store_lists_and_applies_its_three_sensors() {
    QVERIFY(identify(0x00A102));
    DNode& d = par_state().d_node;
    TDsScan* dlg = form->windows().DsScan;
    QListWidget* list = find<QListWidget>(dlg, "SensorList");
    QPushButton* apply = find<QPushButton>(dlg, "ApplyBtn");
    // Counts how far the nested callbacks get: 1 once the position change is clicked, 2 just
    // before Apply. The check after run() shows that both of them ran.
    int step = 0;
    // Closes the dialog on a wrong list, because run() would otherwise keep waiting for a click
    // that never comes.
    auto fail = [&] {
      dlg->reject();
      return false;
    };
    // Nothing here clicks a scan button: the scan starts with the dialog, and an enabled Apply
    // marks its end.
    when_ready(
        dlg, [&] { return apply->isEnabled(); },
        [&] {
          std::vector<std::string> lines = items_of(list);
          // Three heading lines, the last of them the count, and three sensors make six. The check
          // also guards the fixed indexes up to 5 below.
          if (lines.size() != 6) return (void)fail();
          QCOMPARE(lines[2], std::string("3 Sensors found:"));
          QCOMPARE(lines[3], std::string("#0:   Pos.:2     Temp.:4.05 oC   Digital ID: 40 81 19 "
                                         "77 2 0 0 140"));
          QCOMPARE(lines[4], std::string("#1:   Pos.:5     Temp.:4.12 oC   Digital ID: 40 170 3 "
                                         "17 5 0 0 91"));
          QCOMPARE(lines[5], std::string("#2:   Pos.:(nn)  Temp.:3.88 oC   Digital ID: 40 22 200 "
                                         "1 9 0 0 33"));
          // A heading line selects nothing; a sensor line offers its position.
          list->setCurrentRow(1);
          QVERIFY(!find<QPushButton>(dlg, "ChangePosBtn")->isEnabled());
          // Row 5 is sensor #2, the one listed with (nn), so its position edit has to be empty.
          list->setCurrentRow(5);
          QVERIFY(find<QPushButton>(dlg, "ChangePosBtn")->isEnabled());
          QCOMPARE(find<QLineEdit>(dlg, "PosEdit")->text(), QString(""));
          // The sensor without a position gets 7: after the rescan it comes before nn.
          find<QLineEdit>(dlg, "PosEdit")->setText("7");
          find<QPushButton>(dlg, "ChangePosBtn")->click();
          step = 1;
          // Queued from inside the first callback, since the same run() is still open. The line
          // count is part of the condition so that a partly filled list does not pass.
          when_ready(
              dlg, [&] { return apply->isEnabled() && list->count() == 6; },
              [&] {
                // Twelve characters reach just past the 7; the temperature behind it is left out
                // of the comparison.
                QCOMPARE(items_of(list)[5].substr(0, 12), std::string("#2:   Pos.:7"));
                step = 2;
                apply->click();
              });
        });
    QCOMPARE(dlg->run(d), 1);
    QCOMPARE(step, 2);
    const uint8_t first[8] = {40, 81, 19, 77, 2, 0, 0, 140};
    // Identities lie in x eight bytes apiece in list order: sensor #0 starts at 0 and sensor #2 at
    // 2 * 8 = 16, where its ID begins with 40 22.
    QCOMPARE(std::memcmp(d.x, first, 8), 0);
    QCOMPARE(int(d.x[16]), 40);
    QCOMPARE(int(d.x[17]), 22);
    // The position change was exported with the list it produced.
    QDir exports(QString::fromStdString(config().data_dir + "/therm_strings"));
    QCOMPARE(exports.entryList({"00A102_*.txt"}).size(), 1);
    // Transferred, the device holds the identities: the next identify shows them.
    QVERIFY(par_image_build(par_state(), true) > 0);
    QCOMPARE(transfer_parameters(*form, TRANSFER_PARAMS), 1);
    QCOMPARE(identify_device(*form), 1);
    const DNode& again = par_state().d_node;
    QCOMPARE(std::memcmp(again.x, first, 8), 0);
    QCOMPARE(int(again.x[16]), 40);
    QCOMPARE(int(again.x[17]), 22);
    // The mask lets the other action bits of the third channel have any value; what matters is
    // that logging is on.
    QCOMPARE(again.channel[2].action & ACTION_LOG, ACTION_LOG);
  }

  void two_wire_scan_of_the_field_station_waits_out_its_silent_sensor() {
    QVERIFY(identify(0x00A103));
    DNode& d = par_state().d_node;
    TW2Scan* dlg = form->windows().W2Scan;
    QListWidget* list = find<QListWidget>(dlg, "SensorList");
    // No extra condition is given: unlike the 1-wire dialog, this one scans only when its button
    // is clicked.
    when_ready(dlg, nullptr, [&] {
      find<QPushButton>(dlg, "ScanBtn")->click();
      QVERIFY(!find<QPushButton>(dlg, "ScanBtn")->isEnabled());
      // qWaitFor keeps handling events, so the dialog's scan goes on while this callback waits.
      // The limit of 30 seconds leaves time for the sensor that does not answer.
      QVERIFY(
          QTest::qWaitFor([&] { return find<QPushButton>(dlg, "ApplyBtn")->isEnabled(); }, 30000));
      std::vector<std::string> lines = items_of(list);
      // Three heading lines, three sensors and the closing warning.
      QCOMPARE(lines.size(), size_t(7));
      QCOMPARE(lines[2], std::string("3 Sensors found:"));
      QCOMPARE(lines[3], std::string("#0:   Pos.: --NoReply--- Adr.:$0B20 Type:-1"));
      // Only the start of the line is compared, as more coefficients follow the first two.
      QVERIFY2(items_of(list)[4].rfind("#1:   Pos.:1    Adr.:$0A11 Type:256 Descr.:'PT1K Soil "
                                       "10cm' Coeffs.: 01 02",
                                       0) == 0,
               lines[4].c_str());
      QCOMPARE(lines[5], std::string("#2:   Pos.:2    Adr.:$0A12 Type:2304 Descr.:'HiPrec Air'"));
      QCOMPARE(lines[6], std::string("WARNING: 'Incomplete Data from 1 Sensors'"));
      find<QPushButton>(dlg, "ApplyBtn")->click();
    });
    QCOMPARE(dlg->run(d), 1);
    // Apply fills the channels in list order and includes the silent sensor: its address $0B20
    // lands in channel 0 although no type was read.
    QCOMPARE(d.channel[0].sno24, 0x0B20u);
    QCOMPARE(d.channel[1].sno24, 0x0A11u);
    QCOMPARE(d.channel[2].sno24, 0x0A12u);
    QCOMPARE(d.channel[2].physkan, 145u);
    QCOMPARE(int(d.x[16]), 1);
    QCOMPARE(int(d.x[0]), 0xFF);
  }

  void tare_of_office_climate_channel_2_takes_channel_2s_value() {
    QVERIFY(identify(0x00A101));
    DNode& d = par_state().d_node;
    TTaraForm* dlg = form->windows().TaraForm;
    double shown = 0;
    when_ready(dlg, nullptr, [&] {
      find<QPushButton>(dlg, "MeasureBtn")->click();
      QString text = find<QLineEdit>(dlg, "MeasureEdit")->text();
      bool ok = false;
      // Text such as "<Error>" does not convert and leaves ok false, which ends the step before a
      // meaningless 0 is used.
      shown = text.toDouble(&ok);
      QVERIFY2(ok, qPrintable(text));
      find<QLineEdit>(dlg, "SetEdit")->setText("50");
      find<QPushButton>(dlg, "OkBtn")->click();
    });
    // The channel argument counts from 0, so 1 is channel 2. The false selects a live measurement
    // instead of a typed value.
    QCOMPARE(dlg->run(d, 1, false), 1);
    // Channel 2 of the office swings around 55 %rH, channel 1 around 21 oC.
    QVERIFY2(shown > 40 && shown < 70, qPrintable(QString::number(shown)));
    // The simulated value moves, so the expected offset comes from the text shown: 55.20 with 50
    // wanted gives 5.20. The tolerance covers the rounding of that text.
    QVERIFY(std::fabs(d.channel[1].offset - (shown - 50)) < 0.01);
  }

  // "Server Con." is offered for the simulated GSM Gateway, not for the loggers without a
  // modem.
  void server_connection_is_offered_for_the_gsm_gateway() {
    for (auto [serial, offered] : {std::pair{0x00B201u, true}, std::pair{0x00A101u, false}}) {
      QVERIFY(identify(serial));
      TSettingsForm* dlg = form->windows().SettingsForm;
      // Starts as the opposite of the expected answer, so a callback that never ran fails the
      // comparison.
      bool enabled = !offered;
      when_ready(dlg, nullptr, [&] {
        enabled = find<QPushButton>(dlg, "ServerConBtn")->isEnabled();
        dlg->reject();
      });
      // The click returns only after the settings dialog has closed; the callback is queued before
      // it and enabled is read after it.
      QTest::mouseClick(find<QPushButton>(form.get(), "Setup"), Qt::LeftButton);
      QCOMPARE(enabled, offered);
    }
  }

  void gsm_gateway_network_settings_survive_an_edit_put_back() {
    QVERIFY(identify(0x00B201));
    ParState& ps = par_state();
    // The starting point: 0 means the set does not differ from the device's image, so a difference
    // after the dialog would come from the dialog.
    QCOMPARE(par_image_build(ps, false), 0);
    TGSMSetup* dlg = form->windows().GSMSetup;
    when_ready(dlg, nullptr, [&] {
      QCOMPARE(find<QLineEdit>(dlg, "MinTempEdit")->text(), QString("-15"));
      QCOMPARE(find<QLineEdit>(dlg, "PinEdit")->text(), QString("***"));
      find<QLineEdit>(dlg, "MinTempEdit")->setText("-16");
      find<QLineEdit>(dlg, "MinTempEdit")->setText("-15");
      find<QPushButton>(dlg, "OkBtn")->click();
    });
    QCOMPARE(dlg->run(ps.d_node), 1);
    // The edit shows whole degrees, the node holds hundredths. Storing the text -15 would give
    // -1500 and lose the half degree, so an entry put back must leave -1550 alone.
    QCOMPARE(ps.d_node.gsm_etal.gsm_mintemp, -1550);
    // The edit held only the mask "***", which must not replace the stored number.
    QCOMPARE(ps.d_node.gsm_etal.gsm_pin, 65535u);
    // Byte for byte the image the device holds.
    QCOMPARE(par_image_build(ps, false), 0);
  }
  // A logger without a serial number gets one: the write goes through its boot loader, the
  // current device moves to the new number and the list shows it there.
  void coefficients_write_with_a_new_serial_moves_the_current_device() {
    QVERIFY(identify(0x00A103));
    ParState& ps = par_state();
    // Only the set in memory changes, the simulated logger still answers as 00A103. This number is
    // what makes the serial edit writable.
    ps.d_node.os.serno = 0xFFFFFF;
    TCoefficientsForm* dlg = form->windows().CoefficientsForm;
    when_ready(dlg, nullptr, [&] {
      QLineEdit* serial = find<QLineEdit>(dlg, "SerialEdit");
      QVERIFY(!serial->isReadOnly());
      serial->setFocus();
      serial->selectAll();
      QTest::keyClicks(serial, "00C301");
      QLineEdit* c2 = find<QLineEdit>(dlg, "Coeff2Edit");
      c2->selectAll();
      QTest::keyClicks(c2, "0.25");
      find<QPushButton>(dlg, "WriteBtn")->click();
    });
    // The window's handler: dialog, write, new current device.
    QMetaObject::invokeMethod(form.get(), "CoefficientsClick", Qt::DirectConnection);
    // The direct call above returns after the whole handler is done, so the new number can be
    // checked at once.
    QCOMPARE(form->state().current_serial, 0x00C301);
    QCOMPARE(form->findChild<QGroupBox*>("HistoryFrame")->title(),
             QString("Current Device: 01:#00C301"));
    QListWidget* l = form->findChild<QListWidget*>("LoggerList");
    QVERIFY(QTest::qWaitFor(
        [&] {
          // While the list is incomplete and the link status is 0, a longer countdown is cut to 1
          // so that the next poll comes soon and the 30 seconds suffice.
          if (!drv->list_complete() && drv->link_status() == 0 && drv->poll_countdown() > 1)
            drv->set_poll_countdown(1);
          form->MainTimerTimer();
          for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->text().contains("#00C301]")) return true;
          return false;
        },
        30000));
    // The device answers under its new number with the new coefficient.
    QCOMPARE(identify_device(*form), 1);
    QCOMPARE(par_state().d_node.os.serno, 0x00C301u);
    // Coeff2Edit counts from 1 and koeffs from 0, hence index 1.
    QCOMPARE(par_state().d_node.os.koeffs[1], 0.25);
  }
};

// The tests run in the order they are declared. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(DeviceDialogsSimTest)
#include "device_dialogs_sim_test.moc"
