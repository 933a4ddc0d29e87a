// The dialogs that edit parts of a parameter set: network settings, calibration and tare,
// sensor scans, factory coefficients.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>

#include "common/core/config.h"
#include "common/core/program_side.h"
#include "common/formats/readout_decoder.h"
#include "sim/stream/recording_writer.h"
#include "tests/fixtures/scripted_driver.h"
#include "tests/fixtures/scripted_host.h"
#include "tests/gui/shell/shell_fixture.h"
#include "win/parameters/calibration_form.h"
#include "win/parameters/network_form.h"
#include "win/parameters/tare_form.h"
#include "win/sensors/one_wire_scan_form.h"
#include "win/sensors/two_wire_scan_form.h"
#include "workflows/bus_scan.h"

using namespace qlx;

namespace {

// Runs `step` once the modal dialog now being opened is showing; a step that failed half-way
// leaves the dialog open, so it is closed after it.
void when_shown(QDialog* d, std::function<void()> step) {
  // The step is captured by copy because this function returns before the dialog is shown. What
  // the step itself refers to has to live until run() returns.
  test::when_ready(d, nullptr, [d, step] {
    step();
    // A failed QCOMPARE returns from the step only, so control still gets here. Without the
    // reject, run() would not return and the failure would look like a hang.
    if (d->isVisible()) d->reject();
  });
}

template <class T>
T* child(QObject* o, const char* name) {
  T* c = o->findChild<T*>(name);
  // Ends the program on a misspelt or renamed control, so callers need no null check.
  if (!c) qFatal("no control %s", name);
  return c;
}

// Replaces the whole text with key events, which count as user edits and pass the field's own
// input checks, unlike setText. An empty text sends no keys and leaves the old content in place.
void type_into(QLineEdit* e, const QString& text) {
  e->setFocus();
  e->selectAll();
  QTest::keyClicks(e, text);
}

// A GSM logger's set as the simulated GSM Gateway holds it.
DNode gsm_node() {
  DNode d = dnode_make(0xB201, 240, 3);
  // Nonzero makes this a logger with a modem; with 0 the dialog shows the internet group alone and
  // leaves out the period checks.
  d.os.gsm_typ = 1;
  DNodeGsmEtal& g = d.gsm_etal;
  g.gsm_mode = 2;
  // Counted in steps of two seconds: 1800 is 3600 seconds, which the dialog shows as 1 hr. The
  // offset below uses the same step, so 150 is 300 seconds.
  g.gsm_periode2 = 1800;
  g.gsm_offset = 150;
  g.gsm_bits = 0x23;
  // Hundredths of a degree. The dialog shows -15, so the half degree tells whether an untouched
  // field was written back from its text.
  g.gsm_mintemp = -1550;
  g.gmt_offset1 = 37;
  g.gsm_pin = 65535;
  g.tcp_port = 80;
  g.tcp2_port = 8080;
  g.listen_port = 5000;
  g.lan_bits = 0x06;
  std::strcpy(g.ppppass, "gprs-7731");
  std::strcpy(g.webhost, "server.example.net");
  std::strcpy(g.api_key, "K7Q2-LX93-B201");
  // One byte for each part of the address: C0 A8 0A 14 is 192.168.10.20.
  g.FixIP = 0xC0A80A14;
  return d;
}

// A measurement reply of 16-bit values (hundredths on the newer loggers) by slot.
std::vector<uint8_t> measurement(std::vector<std::pair<int, int32_t>> values) {
  // Frames are appended in the order given, and a slot left out is simply absent from the reply.
  // {1, 1250} reads as 12.50 in slot 1, the second channel.
  std::vector<uint8_t> f;
  for (auto [slot, v] : values) sim::RecordingWriter::frame_i16(f, slot, v);
  return f;
}

// The parameter set of the current device, as an identify leaves it.
DNode& use_set(const DNode& node) {
  ParState& ps = par_state();
  // Clears the whole shared state first, so nothing an earlier test left there survives beside the
  // new node.
  ps = ParState();
  ps.d_node = node;
  decoder().units_refresh();
  // A reference into the shared state, not a copy: a dialog run on it edits the current set, and
  // the next call of use_set overwrites it.
  return ps.d_node;
}

// A driver whose scans end at once with `state` and the sensors given; a position change
// is never taken.
struct ScanDriver : test::ScriptedDriver {
  // 1 reports a finished scan and -1 a failed one. It is reported from the first query on, so no
  // test waits for sensors.
  int state = 1;
  BusScanResults sensors;
  int command(const std::string& text) override {
    if (text.rfind("a cw", 0) == 0) {
      // The base class still gets the command so that it shows up in commands(); its result is
      // dropped in favour of the refusal -10.
      ScriptedDriver::command(text);
      return -10;
    }
    return ScriptedDriver::command(text);
  }
  int scan_state() const override { return state; }
  BusScanResults scan_results() const override {
    BusScanResults r = sensors;
    // The text is filled in for a good scan as well; the dialog shows it as an error when state
    // reports failure.
    r.error = "Bus Error";
    return r;
  }
};

// Compares raw bytes, so remains behind a string's terminator count as a difference too. An
// expected node is best built from a copy of the original.
bool same(const DNode& a, const DNode& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

// Each test builds a node, queues its clicks with when_shown and then calls run(), which blocks
// until the dialog closes and gives 1 when the values were taken and 0 on cancel. Message boxes go
// to the recording side, so none waits for an answer and their texts can be compared. No logger is
// needed: dialogs that talk to one get a scripted host and driver.
class DeviceDialogsTest : public QObject {
  Q_OBJECT

  RecordingSide side;
  // The side in place before the test, which cleanup puts back.
  ProgramSide* previous = nullptr;

  std::vector<std::string> boxes() const {
    std::vector<std::string> out;
    for (const auto& b : side.boxes) out.push_back(b.text);
    return out;
  }

 private slots:
  void init() {
    // Runs before each test, so boxes recorded by one do not count in the next.
    side = RecordingSide{};
    previous = set_program_side(&side);
  }
  void cleanup() { set_program_side(previous); }

  void network_dialog_shows_the_settings_masked_and_stores_only_what_was_changed() {
    TGSMSetup dlg;
    DNode d = gsm_node();
    DNode before = d;
    when_shown(&dlg, [&] {
      QCOMPARE(child<QLineEdit>(&dlg, "MinTempEdit")->text(), QString("-15"));
      QCOMPARE(child<QLineEdit>(&dlg, "PinEdit")->text(), QString("***"));
      QCOMPARE(child<QLineEdit>(&dlg, "PppPassEdit")->text(), QString("***"));
      QCOMPARE(child<QLineEdit>(&dlg, "ApiKeyEdit")->text(), QString("***"));
      QCOMPARE(child<QLineEdit>(&dlg, "PeriodEdit")->text(), QString("1"));
      QCOMPARE(child<QComboBox>(&dlg, "PeriodUnit")->currentText(), QString("hr"));
      QCOMPARE(child<QLineEdit>(&dlg, "OwnIpEdit")->text(), QString("192.168.10.20"));
      QCOMPARE(child<QComboBox>(&dlg, "ModeCombo")->currentIndex(), 1);
      QVERIFY(child<QCheckBox>(&dlg, "RoamingCheck")->isChecked());
      QVERIFY(child<QCheckBox>(&dlg, "RetriesCheck")->isChecked());
      // OK stays disabled until something is edited.
      QVERIFY(!child<QPushButton>(&dlg, "OkBtn")->isEnabled());
      // A value typed and put back, and a box clicked twice, change nothing.
      type_into(child<QLineEdit>(&dlg, "MinTempEdit"), "-20");
      type_into(child<QLineEdit>(&dlg, "MinTempEdit"), "-15");
      child<QCheckBox>(&dlg, "DhcpCheck")->click();
      child<QCheckBox>(&dlg, "DhcpCheck")->click();
      // Enabled although the values are back where they were: it is the editing that counts here,
      // not a difference.
      QVERIFY(child<QPushButton>(&dlg, "OkBtn")->isEnabled());
      type_into(child<QLineEdit>(&dlg, "ServerEdit"), "other.example.net");
      type_into(child<QLineEdit>(&dlg, "ApiKeyEdit"), "NEWKEY");
      child<QCheckBox>(&dlg, "VerboseCheck")->click();
      child<QPushButton>(&dlg, "OkBtn")->click();
    });
    QCOMPARE(dlg.run(d), 1);
    QCOMPARE(boxes(), std::vector<std::string>{});
    DNode expect = before;
    std::strcpy(expect.gsm_etal.webhost, "other.example.net");
    // The new key is shorter than the old one, and the byte comparison would show old characters
    // behind its end, so the dialog has to clear the field. The host name above needs no clearing:
    // 17 characters replace 18, and the terminator falls on the old last letter.
    std::memset(expect.gsm_etal.api_key, 0, sizeof expect.gsm_etal.api_key);
    std::strcpy(expect.gsm_etal.api_key, "NEWKEY");
    // The verbose box is bit 0x08, which turns 0x23 into 0x2B. The DHCP box, clicked twice, leaves
    // its bit as it was.
    expect.gsm_etal.gsm_bits |= 0x08;
    QVERIFY(same(d, expect));
  }

  void network_dialog_refuses_an_entry_out_of_range_naming_it() {
    struct Case {
      const char* control;
      const char* text;
      const char* box;
    } cases[] = {
        {"MinTempEdit", "-50", "Min.Temp. (oC): -50 not allowed!\nAllowed: -40..20"},
        {"PinEdit", "10000", "SIM PIN: 10000 not allowed!\nAllowed: 0..9999"},
        {"ListenPortEdit", "12a", "ListenPort: '12a' is not a number!"},
        {"OwnIpEdit", "300.1.1.1",
         "Own IP (fix): '300.1.1.1' is not an IP address!\nAllowed: four numbers 0..255, as "
         "192.168.1.10"},
    };
    for (const Case& c : cases) {
      side.boxes.clear();
      // A new dialog and node for each case, so a refused entry does not carry over.
      TGSMSetup dlg;
      DNode d = gsm_node();
      DNode before = d;
      when_shown(&dlg, [&] {
        // A valid change goes in beside the bad one, to show that one refused field keeps the good
        // ones from being stored as well.
        type_into(child<QLineEdit>(&dlg, "ServerEdit"), "changed.example.net");
        type_into(child<QLineEdit>(&dlg, c.control), c.text);
        child<QPushButton>(&dlg, "OkBtn")->click();
        // Refused: still open, nothing stored, the field has the keyboard.
        QVERIFY(dlg.isVisible());
        QVERIFY(same(d, before));
        // The keyboard has to be back on the refused field, not on the OK button just clicked.
        QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(&dlg, c.control));
        child<QPushButton>(&dlg, "CancelBtn")->click();
      });
      QCOMPARE(dlg.run(d), 0);
      QCOMPARE(boxes(), std::vector<std::string>{c.box});
      QVERIFY(same(d, before));
    }
  }

  void network_dialog_checks_the_periods_and_moves_a_zero_balance_delay() {
    TGSMSetup dlg;
    DNode d = gsm_node();
    when_shown(&dlg, [&] {
      type_into(child<QLineEdit>(&dlg, "GmtOffsetEdit"), "120");
      QCOMPARE(child<QComboBox>(&dlg, "OffsetUnit")->currentText(), QString("min"));
      type_into(child<QLineEdit>(&dlg, "OffsetEdit"), "90");  // longer than the period
      child<QPushButton>(&dlg, "OkBtn")->click();
      QVERIFY(dlg.isVisible());
      // A single OK raised both boxes: the moved balance delay first, then the offset error, which
      // is the one that keeps the dialog open.
      QCOMPARE(side.boxes.size(), size_t(2));
      QCOMPARE(side.boxes[1].text, std::string("INTERNET Offset >= Period"));
      // The moved offset is what the edit shows now.
      int moved = d.gsm_etal.gmt_offset1;
      // The new value is not fixed, so only its range is checked: 120 - 60 = 60 up to 120 + 59 =
      // 179, without 120 itself.
      QVERIFY(moved != 120 && moved >= 60 && moved <= 179);
      QCOMPARE(child<QLineEdit>(&dlg, "GmtOffsetEdit")->text(), QString::number(moved));
      type_into(child<QLineEdit>(&dlg, "OffsetEdit"), "300");
      // Index 0 is seconds. The unit has to change along with the number, since 300 minutes would
      // again exceed the one-hour period.
      child<QComboBox>(&dlg, "OffsetUnit")->setCurrentIndex(0);
      child<QPushButton>(&dlg, "OkBtn")->click();
    });
    QCOMPARE(dlg.run(d), 1);
    // Still two: the second OK accepts the moved delay and the shorter offset without another box.
    QCOMPARE(side.boxes.size(), size_t(2));
    // Only the start is compared because the value it was set to differs from run to run.
    QVERIFY(side.boxes[0].text.rfind("INTERNET Server Balance Delay 0 secs!\nSet to ", 0) == 0);
    QCOMPARE(side.boxes[0].level, MsgLevel::Error);
    // 300 seconds in steps of two are 150, the value the node began with.
    QCOMPARE(d.gsm_etal.gsm_offset, 150u);
  }

  void network_dialog_transmit_after_measure_locks_the_periods() {
    TGSMSetup dlg;
    DNode d = gsm_node();
    when_shown(&dlg, [&] {
      QVERIFY(child<QLineEdit>(&dlg, "PeriodEdit")->isEnabled());
      child<QCheckBox>(&dlg, "TransmitCheck")->click();
      for (const char* n : {"PeriodEdit", "OffsetEdit", "AlarmPeriodEdit"})
        QVERIFY(!child<QLineEdit>(&dlg, n)->isEnabled());
      QVERIFY(!child<QComboBox>(&dlg, "PeriodUnit")->isEnabled());
      QVERIFY(!child<QCheckBox>(&dlg, "RetriesCheck")->isEnabled());
      child<QPushButton>(&dlg, "OkBtn")->click();
    });
    // The box is a warning and OK still goes through, unlike the offset error, which keeps the
    // dialog open.
    QCOMPARE(dlg.run(d), 1);
    // One hour with "Transmit after Measure" only warns.
    QCOMPARE(boxes(),
             std::vector<std::string>{
                 "INTERNET Period >= 1h ('Stay Online'/'Transmit after measure' enabled)"});
    // 0x23 with the transmit bit 0x80 added. The bits of controls that are now disabled keep their
    // values.
    QCOMPARE(d.gsm_etal.gsm_bits, 0xA3u);
  }

  void network_dialog_without_modem_and_its_cancel() {
    TGSMSetup dlg;
    DNode d = gsm_node();
    d.os.gsm_typ = 0;
    d.gsm_etal.gsm_periode2 = 10;  // no period checks without a modem
    when_shown(&dlg, [&] {
      // Checked inside the step, since isVisible is false for any control of a dialog that is not
      // showing.
      QVERIFY(child<QGroupBox>(&dlg, "InternetGroup")->isVisible());
      for (const char* g : {"GeneralGroup", "MobileGroup", "LanGroup"})
        QVERIFY(!child<QGroupBox>(&dlg, g)->isVisible());
      type_into(child<QLineEdit>(&dlg, "PortEdit"), "8081");
      child<QPushButton>(&dlg, "OkBtn")->click();
    });
    QCOMPARE(dlg.run(d), 1);
    QCOMPARE(d.gsm_etal.tcp_port, 8081u);

    DNode e = gsm_node();
    DNode before = e;
    // The same dialog object runs again on a node with a modem, so it has to load its values and
    // groups afresh.
    when_shown(&dlg, [&] {
      type_into(child<QLineEdit>(&dlg, "PortEdit"), "8082");
      type_into(child<QLineEdit>(&dlg, "GmtOffsetEdit"), "120");
      // 60 minutes equal the period of 1 hr, and equality is already refused.
      type_into(child<QLineEdit>(&dlg, "OffsetEdit"), "60");
      child<QPushButton>(&dlg, "OkBtn")->click();  // fails: offset >= period, values stored
      // The node is written before the period check fails, so it holds the new port while the
      // dialog is still open.
      QCOMPARE(e.gsm_etal.tcp_port, 8082u);
      QVERIFY(dlg.isVisible());
      QTest::keyClick(&dlg, Qt::Key_Escape);
    });
    QCOMPARE(dlg.run(e), 0);
    // Cancelling therefore has to bring the old node back, byte for byte, and not merely skip the
    // storing.
    QVERIFY(same(e, before));
  }

  void two_point_calibration_computes_and_refuses_entries_that_are_not_numbers() {
    TCali2Form dlg;
    DNode d = dnode_make(0xA101, 210, 2);
    when_shown(&dlg, [&] {
      QCOMPARE(dlg.windowTitle(), QString("Two Point Calibration #2"));
      QCOMPARE(child<QLineEdit>(&dlg, "OffsetEdit")->text(), QString("0"));
      QCOMPARE(child<QLineEdit>(&dlg, "MultiEdit")->text(), QString("1.000000"));
      QVERIFY(child<QLineEdit>(&dlg, "OffsetEdit")->isReadOnly());
      // A decimal comma is not accepted as a number here, and the box names the field.
      type_into(child<QLineEdit>(&dlg, "X1Edit"), "1,5");
      child<QPushButton>(&dlg, "OkBtn")->click();
      QVERIFY(dlg.isVisible());
      QCOMPARE(d.channel[1].steilheit, 1.0);
      type_into(child<QLineEdit>(&dlg, "X1Edit"), "0");
      type_into(child<QLineEdit>(&dlg, "X2Edit"), "10");
      type_into(child<QLineEdit>(&dlg, "Y1Edit"), "5");
      type_into(child<QLineEdit>(&dlg, "Y2Edit"), "25");
      // Return in an edit works as OK.
      QTest::keyClick(child<QLineEdit>(&dlg, "Y2Edit"), Qt::Key_Return);
    });
    QCOMPARE(dlg.run(d, 1), 1);
    QCOMPARE(boxes(), std::vector<std::string>{"Invalid Value 'X1'"});
    // The points (0, 5) and (10, 25) give (25 - 5) / (10 - 0) = 2.
    QCOMPARE(d.channel[1].steilheit, 2.0);
    // The offset is subtracted from the scaled value: 2 * 0 - (-5) = 5 and 2 * 10 - (-5) = 25 give
    // both wanted values.
    QCOMPARE(d.channel[1].offset, -5.0);
    QCOMPARE(d.channel[0].steilheit, 1.0);

    // The entries stay for the next use; equal X values are refused, and so are equal Y
    // values (Multi 0); Reset is 0 and 1.
    side.boxes.clear();
    when_shown(&dlg, [&] {
      QCOMPARE(child<QLineEdit>(&dlg, "X2Edit")->text(), QString("10"));
      QCOMPARE(child<QLineEdit>(&dlg, "MultiEdit")->text(), QString("2.000000"));
      // X2 now equals the X1 of 0 kept from the first run, which would mean dividing by zero.
      type_into(child<QLineEdit>(&dlg, "X2Edit"), "0");
      child<QPushButton>(&dlg, "OkBtn")->click();
      QVERIFY(dlg.isVisible());
      type_into(child<QLineEdit>(&dlg, "X2Edit"), "10");
      // Y2 equals Y1, so the multiplier would be 0 and each reading would give the same value.
      type_into(child<QLineEdit>(&dlg, "Y2Edit"), "5");
      child<QPushButton>(&dlg, "OkBtn")->click();
      QVERIFY(dlg.isVisible());
      QCOMPARE(d.channel[1].steilheit, 2.0);
      child<QPushButton>(&dlg, "ResetBtn")->click();
    });
    // Reset closes the dialog with 1 like OK, with no further click.
    QCOMPARE(dlg.run(d, 1), 1);
    QCOMPARE(boxes(), (std::vector<std::string>{"Difference X2-X1 too small",
                                                "Difference Y2-Y1 very small"}));
    QCOMPARE(d.channel[1].steilheit, 1.0);
    QCOMPARE(d.channel[1].offset, 0.0);
    when_shown(&dlg, [&] { child<QPushButton>(&dlg, "CancelBtn")->click(); });
    // Changed before run() starts, so Cancel is tested against an offset that is neither the reset
    // value nor an earlier result.
    d.channel[1].offset = 3;
    QCOMPARE(dlg.run(d, 1), 0);
    QCOMPARE(d.channel[1].offset, 3.0);
  }

  void tare_uses_the_edited_channels_own_measured_value() {
    test::ScriptedDriver drv;
    drv.set_link(0, 2, 1);
    test::ScriptedHost host(drv);
    host.st.current_serial = 0xA101;
    host.st.current_net = 1;
    DNode& d = use_set(dnode_make(0xA101, 221, 3));
    // The decimal comma of the CSV settings shows in the text, not in the value taken.
    decoder().flags = DEC_DECIMAL_COMMA;
    drv.on_command = [](test::ScriptedDriver& sd, const std::string& c) {
      // Both channels get a value, 21.50 and 12.50. A dialog that took the first one instead of
      // its own channel's would show 21,50.
      if (c == "m") sd.measure = measurement({{0, 2150}, {1, 1250}});
      return 0;
    };
    TTaraForm dlg(host);
    when_shown(&dlg, [&] {
      QCOMPARE(dlg.windowTitle(), QString("Tare #2"));
      // There is nothing to tare against until a measurement has been taken.
      QVERIFY(!child<QPushButton>(&dlg, "OkBtn")->isEnabled());
      QVERIFY(child<QLineEdit>(&dlg, "MeasureEdit")->isReadOnly());
      QVERIFY(child<QRadioButton>(&dlg, "TareRadio")->isChecked());
      QCOMPARE(child<QLineEdit>(&dlg, "SetUnit")->text(), QString("oC"));
      child<QPushButton>(&dlg, "MeasureBtn")->click();
      QCOMPARE(child<QLineEdit>(&dlg, "MeasureEdit")->text(), QString("12,50"));
      QVERIFY(child<QPushButton>(&dlg, "OkBtn")->isEnabled());
      type_into(child<QLineEdit>(&dlg, "SetEdit"), "10");
      child<QPushButton>(&dlg, "OkBtn")->click();
    });
    QCOMPARE(dlg.run(d, 1, false), 1);
    // One click on Measure sends one command, and OK sends none: the new offset stays in the set
    // until it is transferred.
    QCOMPARE(drv.commands(), std::vector<std::string>{"m"});
    // Measured 12.5 less the wanted 10 is 2.5, which is subtracted from later readings. Taking the
    // value from the text "12,50" instead could trip over the comma.
    QCOMPARE(d.channel[1].offset, 2.5);
    QCOMPARE(d.channel[1].steilheit, 1.0);
    QCOMPARE(d.channel[0].offset, 0.0);
    QCOMPARE(boxes(), std::vector<std::string>{
                          "Shift Values by -2.500000 oC\n(Offset from 0.000000 to 2.500000 oC, "
                          "Multi from 1.000000 to 1.000000)\n\nTransfer new Settings!"});

    // A measurement without the channel's value leaves "<Error>", which OK refuses.
    side.boxes.clear();
    int measures = 0;
    drv.on_command = [&measures](test::ScriptedDriver& sd, const std::string& c) {
      // The first reply holds slot 2 and reads 7,00. Later replies hold slot 0 only, so the
      // channel being edited has no value.
      if (c == "m") sd.measure = ++measures == 1 ? measurement({{2, 700}}) : measurement({{0, 1}});
      return 0;
    };
    when_shown(&dlg, [&] {
      child<QPushButton>(&dlg, "MeasureBtn")->click();
      QCOMPARE(child<QLineEdit>(&dlg, "MeasureEdit")->text(), QString("7,00"));
      child<QPushButton>(&dlg, "MeasureBtn")->click();
      // The failed measurement has to replace the 7,00 shown before, or OK would tare with an
      // outdated value.
      QCOMPARE(child<QLineEdit>(&dlg, "MeasureEdit")->text(), QString("<Error>"));
      type_into(child<QLineEdit>(&dlg, "SetEdit"), "10");
      child<QPushButton>(&dlg, "OkBtn")->click();
      QVERIFY(dlg.isVisible());
      child<QPushButton>(&dlg, "CancelBtn")->click();
    });
    QCOMPARE(dlg.run(d, 2, false), 0);
    QCOMPARE(boxes(), std::vector<std::string>{"No Value"});
    // The refusal also sounds the stop beep, the last one the host recorded.
    QCOMPARE(host.beeps.back(), Beep::Stop);
    QCOMPARE(d.channel[2].offset, 0.0);
    // The decoder is shared, so the comma setting is taken back for the tests that follow.
    decoder().flags = 0;
  }

  void tare_in_remote_mode_takes_a_typed_value_and_turns_the_sign_for_tapping() {
    test::ScriptedDriver drv;
    test::ScriptedHost host(drv);
    DNode d = dnode_make(0xA101, 221, 1);
    TTaraForm dlg(host);
    when_shown(&dlg, [&] {
      // In remote mode the roles are swapped: measuring is off and the value field can be typed
      // into.
      QVERIFY(!child<QPushButton>(&dlg, "MeasureBtn")->isEnabled());
      QVERIFY(!child<QLineEdit>(&dlg, "MeasureEdit")->isReadOnly());
      type_into(child<QLineEdit>(&dlg, "MeasureEdit"), "12.5");
      type_into(child<QLineEdit>(&dlg, "SetEdit"), "10");
      child<QRadioButton>(&dlg, "TappingRadio")->click();
      child<QPushButton>(&dlg, "OkBtn")->click();
    });
    QCOMPARE(dlg.run(d, 0, true), 1);
    QCOMPARE(drv.commands(), std::vector<std::string>{});
    QCOMPARE(d.channel[0].steilheit, -1.0);
    // The sign is turned first: 12.5 * -1 = -12.5, and -12.5 - (-22.5) = 10 is the value asked
    // for.
    QCOMPARE(d.channel[0].offset, -22.5);

    // Reset keeps the magnitude of the multiplier.
    side.boxes.clear();
    when_shown(&dlg, [&] {
      QVERIFY(child<QRadioButton>(&dlg, "TappingRadio")->isChecked());
      child<QPushButton>(&dlg, "ResetBtn")->click();
    });
    QCOMPARE(dlg.run(d, 0, true), 1);
    // The multiplier was -1: its size 1 stays and the sign for tapping goes.
    QCOMPARE(d.channel[0].steilheit, 1.0);
    QCOMPARE(d.channel[0].offset, 0.0);
    QCOMPARE(boxes(), std::vector<std::string>{"Calibration Values reset\n(Offset set to "
                                               "0.000000, Multi set to 1.000000)\n\nTransfer "
                                               "new Settings!"});
  }

  // The 1-wire scan: a position change the logger did not take is told, and the list is
  // scanned again and put on file with the next Apply, as after a change it took.
  void one_wire_position_change_not_taken_rescans_and_exports_on_apply() {
    QTemporaryDir home;
    // Exports go below data_dir, so the test points it at a folder that is removed when home goes
    // out of scope.
    config().data_dir = home.path().toStdString();
    ScanDriver drv;
    drv.set_link(0, 2, 1);
    drv.sensors.ds = {DsSensor{{40, 1, 2, 3, 4, 5, 6, 7}, 0, 3, 2100}};
    drv.sensors.ds_total = 1;
    test::ScriptedHost host(drv);
    host.st.current_serial = 0xA102;
    host.st.current_net = 1;
    DNode d = dnode_make(0xA102, 230, 1);
    d.channel[0].physkan = 155;
    // Room for a single eight-byte identity. The parameter size below grows by the same eight
    // bytes to keep the two in step.
    d.x_count = 8;
    d.os.parsize += 8;
    TDsScan dlg(host);
    auto* apply = child<QPushButton>(&dlg, "ApplyBtn");
    when_shown(&dlg, [&] {
      QVERIFY(QTest::qWaitFor([&] { return apply->isEnabled(); }, 10000));
      // Row 3 is the first sensor, after three heading lines.
      child<QListWidget>(&dlg, "SensorList")->setCurrentRow(3);
      type_into(child<QLineEdit>(&dlg, "PosEdit"), "9");
      // Forgets the opening scan, so the list compared below begins with the position change.
      drv.clear_calls();
      child<QPushButton>(&dlg, "ChangePosBtn")->click();
      // The driver refuses at once, so the box is there as soon as the click returns.
      QCOMPARE(boxes(), std::vector<std::string>{"Pos. Change Error"});
      QVERIFY(QTest::qWaitFor([&] { return apply->isEnabled(); }, 10000));
      // Sensor index 0 and new position 9, then a full scan although the change was refused.
      QCOMPARE(drv.commands(), (std::vector<std::string>{"a cw0,9", SCAN_CMD_DS}));
      apply->click();
    });
    QCOMPARE(dlg.run(d), 1);
    QDir exports(home.filePath("therm_strings"));
    // The refused change still led to one export, named after the logger's serial.
    QCOMPARE(exports.entryList({"00A102_*.txt"}).size(), 1);
  }

  // The 2-wire scan: a scan that failed can still go on file.
  void two_wire_failed_scan_can_be_exported() {
    ScanDriver drv;
    drv.set_link(0, 2, 1);
    drv.state = -1;
    test::ScriptedHost host(drv);
    host.st.current_serial = 0xA103;
    host.st.current_net = 1;
    DNode d = dnode_make(0xA103, 221, 2);
    TW2Scan dlg(host);
    when_shown(&dlg, [&] {
      QVERIFY(!child<QPushButton>(&dlg, "ExportBtn")->isEnabled());
      child<QPushButton>(&dlg, "ScanBtn")->click();
      // The scan button coming back marks the end. Apply cannot be waited for, as it stays
      // disabled after a failed scan.
      QVERIFY(
          QTest::qWaitFor([&] { return child<QPushButton>(&dlg, "ScanBtn")->isEnabled(); }, 10000));
      QListWidget* list = child<QListWidget>(&dlg, "SensorList");
      // The error text comes from the scan results and is the last line of the list.
      QCOMPARE(list->item(list->count() - 1)->text(), QString("ERROR: 'Bus Error'"));
      QVERIFY(child<QPushButton>(&dlg, "ExportBtn")->isEnabled());
      QVERIFY(!child<QPushButton>(&dlg, "ApplyBtn")->isEnabled());
    });
    // The step leaves the dialog open, so when_shown closes it, and that counts as a cancel.
    QCOMPARE(dlg.run(d), 0);
  }
};

// Makes the main function and runs the tests in the order they are declared.
QTEST_MAIN(DeviceDialogsTest)
#include "device_dialogs_test.moc"
