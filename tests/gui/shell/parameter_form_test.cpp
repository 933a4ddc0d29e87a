// The parameter dialog bound to its field tables: fill, store, corrections, Cancel, the
// channel area and the text files.
#include "win/parameters/parameter_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <fstream>

#include "common/core/program_side.h"
#include "common/formats/vp_help.h"

namespace qlx {

// Tests the dialog without a shell or a logger. init() gives each test a new form, node and record
// of boxes and beeps; fill() ties the form to the test's own `node`, and the button handlers,
// called directly, write their results there for the checks to read. The tests do not show the
// dialog, so visibility is read with isHidden(): isVisible() would be false for all controls.
class ParaFormTest : public QObject {
  Q_OBJECT

  RecordingSide side;
  // The program side that was set before, put back at the end because `side` goes away with this
  // object.
  ProgramSide* previous = nullptr;
  TParameterForm* form = nullptr;
  DNode node;
  RemoteFlags rf;

  template <class T>
  T* w(const char* name) {
    // Ends the run with the control's name if the form has none of that name and class.
    T* x = form->findChild<T*>(name);
    if (!x) qFatal("no control %s", name);
    return x;
  }
  QLineEdit* edit(const char* name) { return w<QLineEdit>(name); }
  // Replaces the text by key events, so the form sees a user's edit, which setText() would not
  // signal.
  void type_into(const char* name, const QString& text) {
    QLineEdit* e = edit(name);
    e->selectAll();
    QTest::keyClicks(e, text);
  }
  bool transfer_enabled() { return w<QPushButton>("TransferButton")->isEnabled(); }

 private slots:
  void initTestCase() { previous = set_program_side(&side); }
  void cleanupTestCase() { set_program_side(previous); }
  void init() {
    // Assigned in place: the pointer registered in initTestCase() stays valid while the boxes and
    // beeps of the previous test are dropped.
    side = RecordingSide();
    form = new TParameterForm;
    node = dnode_make(0xA101, 210, 3);
    rf = RemoteFlags{};
  }
  void cleanup() {
    // The form goes before the next init() builds `node` anew, so no old form is left tied to it.
    delete form;
    form = nullptr;
  }

  void fills_every_area() {
    // 1800 steps of 2 seconds are 3600 s, which the dialog shows as "1" and "hr".
    node.user.periode_2sec = 1800;
    // With this value the record box has to come up unchecked and marked red.
    node.user.stopmode = 0xEE;
    form->fill(node, rf);
    QCOMPARE(form->windowTitle(), QString("Global Parameters for: #00A101"));
    QCOMPARE(edit("PeriodEdit")->text(), QString("1"));
    QCOMPARE(w<QComboBox>("PeriodUnit")->currentText(), QString("hr"));
    QCOMPARE(edit("NetEdit")->text(), QString("01"));
    QCOMPARE(edit("NameEdit")->text(), QString("Logger 00A101"));
    QVERIFY(!w<QCheckBox>("RecordCheck")->isChecked());
    QVERIFY(w<QCheckBox>("RecordCheck")->styleSheet().contains("red"));
    QCOMPARE(w<QComboBox>("TypeList")->currentText(), QString("Temperature"));
    QCOMPARE(w<QSpinBox>("ChannelSpin")->value(), 1);
    QCOMPARE(edit("MultiEdit")->text(), QString("1.000000"));
    QVERIFY(!transfer_enabled());
    QVERIFY(w<QCheckBox>("ClearLoggerCheck")->isHidden());

    // The second fill changes both masks and the remote flags together, on the same form, so it
    // also shows that a refill alters title, button text and visibility. The name field has to
    // stay whatever else is hidden.
    node.os.visbits = 0;
    node.os.hk_bitmask = 0;
    rf.remote_mode = rf.pending_clear = true;
    form->fill(node, rf);
    QVERIFY(form->windowTitle().endsWith("(*** REMOTE - QLX-SHELL V3.99 ***)"));
    QCOMPARE(w<QPushButton>("TransferButton")->text(), QString("Save"));
    QVERIFY(w<QCheckBox>("ClearLoggerCheck")->isChecked());
    QVERIFY(w<QCheckBox>("ClearPendingCheck")->isHidden());
    QVERIFY(edit("PeriodEdit")->parentWidget()->isHidden());
    QVERIFY(w<QCheckBox>("SupplyCheck")->isHidden());
    QVERIFY(w<QPushButton>("WriteParButton")->isHidden());
    QVERIFY(!edit("NameEdit")->isHidden());
  }

  // A corrected value still stops the transfer once, so the user sees it before it is stored: "1G"
  // is cut to "1" and 60000 is brought down to the upper limit of 55000. The second Transfer finds
  // valid texts and goes through.
  void corrections_stop_the_transfer() {
    form->fill(node, rf);
    type_into("NetEdit", "1G");
    type_into("ClockDivEdit", "60000");
    QVERIFY(transfer_enabled());
    form->TransferClick();
    QCOMPARE(form->transferred, 0);
    QCOMPARE(edit("NetEdit")->text(), QString("1"));
    QCOMPARE(edit("ClockDivEdit")->text(), QString("55000"));
    QVERIFY(!side.beeps.empty() && side.beeps.back() == Beep::Stop);
    // Not a beep alone: the dialog says what it corrected.
    QString status = w<QLabel>("StatusLabel")->text();
    QVERIFY2(status.contains("Net: '1G' corrected to '1'"), qPrintable(status));
    QVERIFY2(status.contains("Clock Divider: '60000' corrected to '55000'"), qPrintable(status));
    QCOMPARE(edit("ClockDivEdit")->toolTip(),
             QString("Clock Divider: '60000' corrected to '55000'"));
    // Typing in the field again replaces the note on the correction with the permitted range.
    type_into("ClockDivEdit", "55000");
    QCOMPARE(edit("ClockDivEdit")->toolTip(), QString("10000-55000"));
    form->TransferClick();  // now it is valid
    QCOMPARE(form->transferred, 1);
    QCOMPARE(node.user.clock_adj_value, 55000u);
  }

  // A text that does not begin with a number is refused naming the field; nothing is stored,
  // on Transfer or on a change of the channel shown.
  void texts_that_are_no_number_are_refused() {
    form->fill(node, rf);
    // A valid edit made ahead of the bad one. It must not reach the node either, so all texts have
    // to be checked before the first is stored.
    type_into("NameEdit", "Elsewhere");
    type_into("NetEdit", "G1");
    form->TransferClick();
    QCOMPARE(form->transferred, 0);
    QCOMPARE(side.boxes.back().text, std::string("Net: 'G1' is not a number!"));
    QCOMPARE(node.user.rf_net, 1u);
    QCOMPARE(std::string(node.user.loggername), std::string("Logger 00A101"));
    QVERIFY(w<QLabel>("StatusLabel")->text().contains("is not a number"));
    type_into("NetEdit", "05");

    type_into("IdEdit", "x7");
    // The change of channel is refused, so the spin box has to jump back: it counts from 1, while
    // current_channel() counts from 0.
    w<QSpinBox>("ChannelSpin")->setValue(2);
    QCOMPARE(form->current_channel(), 0);
    QCOMPARE(w<QSpinBox>("ChannelSpin")->value(), 1);
    QCOMPARE(side.boxes.back().text, std::string("ID: 'x7' is not a number!"));
    QCOMPARE(edit("IdEdit")->text(), QString("x7"));
    type_into("IdEdit", "7");
    form->TransferClick();
    QCOMPARE(form->transferred, 1);
    QCOMPARE(node.user.rf_net, 5u);
    QCOMPARE(node.channel[0].id, 7u);
  }

  // The colour cues follow the boxes whoever sets them.
  void cues_follow_the_users_clicks() {
    // Starting values for which none of the four boxes carries a colour, so the first click in the
    // loop has to bring the cue and the second has to remove it.
    node.user.stopmode = 0;
    node.user.memorymode = 1;
    node.user.userbits = 1;
    node.user.vis_link = 0;
    form->fill(node, rf);
    struct Case {
      const char* box;
      const char* colour;
    } cases[] = {{"RecordCheck", "red"},
                 {"OverwriteCheck", "yellow"},
                 {"RadioOnCheck", "yellow"},
                 {"VisLinkCheck", "aqua"}};
    for (const Case& c : cases) {
      QCheckBox* b = w<QCheckBox>(c.box);
      QVERIFY2(b->styleSheet().isEmpty(), c.box);
      b->click();
      QVERIFY2(b->styleSheet().contains(c.colour), c.box);
      b->click();
      QVERIFY2(b->styleSheet().isEmpty(), c.box);
    }
  }

  // A stored Live-Mode or channel type the lists do not offer is shown as what it is and
  // written back unless the user picks another.
  void values_the_lists_do_not_offer_are_shown_and_kept() {
    // The list has three entries of its own, so 3 lies just past its last index and needs an added
    // entry, "<?3?>".
    node.user.livemode = 3;
    node.channel[0].physkan = 141;  // an addressed counter, not among the flexible types
    node.channel[0].sno24 = 0xAB;
    form->fill(node, rf);
    QComboBox* live = w<QComboBox>("LiveModeList");
    QCOMPARE(live->currentText(), QString("<?3?>"));
    QComboBox* type = w<QComboBox>("TypeList");
    QCOMPARE(type->currentText(), QString("<?141?>"));
    QVERIFY(!edit("SnoEdit")->isHidden());  // laid out for the type it has
    QCOMPARE(edit("SnoEdit")->text(), QString("AB"));
    form->TransferClick();
    QCOMPARE(form->transferred, 1);
    QCOMPARE(node.user.livemode, 3u);
    QCOMPARE(node.channel[0].physkan, 141u);
    QCOMPARE(node.channel[0].sno24, 0xABu);

    // Filled again with the odd values, then both lists are set to regular entries: index 1 stores
    // live mode 1 and channel type 3.
    form->fill(node, rf);
    live->setCurrentIndex(1);
    type->setCurrentIndex(1);
    // Called by hand, since setCurrentIndex() does not emit the activated signal of a user's
    // choice.
    form->TypeListChange(1);
    QCOMPARE(type->count(), 8);  // the entry of its own went with the stored type
    form->TransferClick();
    QCOMPARE(node.user.livemode, 1u);
    QCOMPARE(node.channel[0].physkan, 3u);
    // The stored live mode is now 1, so the added entry has to be gone and three remain.
    form->fill(node, rf);
    QCOMPARE(live->count(), 3);
  }

  void hidden_corrections_do_not_block() {
    node.user.hkd_reload_value = 0;  // hidden with visbits 0: corrected, not counted
    // Clearing this bit hides the field. Its 0 is still raised to 1 in the node, but a correction
    // the user cannot see must not hold up the transfer.
    node.os.visbits &= ~0x0001u;
    form->fill(node, rf);
    form->TransferClick();
    QCOMPARE(form->transferred, 1);
    QCOMPARE(node.user.hkd_reload_value, 1u);
  }

  void cancel_puts_everything_back() {
    // Taken before fill(), so it also covers changes that filling the form might make.
    DNode before = node;
    // Takes the place of the network dialog: it edits the node it is handed, and true stands for
    // OK.
    form->network_dialog = [](DNode& d) {
      std::strcpy(d.gsm_etal.gprs_apn, "changed.apn");
      return true;
    };
    form->fill(node, rf);
    type_into("NameEdit", "Renamed");
    form->NetworkClick();
    // Leaving a channel stores its fields at once, so "K" is in the node before Transfer is
    // pressed, as is the network dialog's change. Cancel therefore has to undo stored data and not
    // just drop the texts.
    w<QSpinBox>("ChannelSpin")->setValue(2);
    type_into("UnitEdit", "K");
    w<QSpinBox>("ChannelSpin")->setValue(1);
    QCOMPARE(std::string(node.channel[1].einheit), std::string("K"));
    QCOMPARE(std::string(node.gsm_etal.gprs_apn), std::string("changed.apn"));
    form->reject();
    // Compares the whole struct byte by byte, fields without a control included.
    QVERIFY(std::memcmp(&node, &before, sizeof node) == 0);
  }

  void looking_at_channels_is_no_change() {
    node.channel[0].physkan = 77;  // a type the list does not offer
    form->fill(node, rf);
    // Leaving channel 1 stores its fields, and type 77 must survive that although the list has no
    // entry for it.
    w<QSpinBox>("ChannelSpin")->setValue(2);
    QCOMPARE(node.channel[0].physkan, 77u);
    w<QSpinBox>("ChannelSpin")->setValue(3);
    QVERIFY(!transfer_enabled());
    // Above the limit of 65535, so leaving channel 3 corrects the text and the switch is refused;
    // current_channel() stays at 2, the zero-based index of channel 3.
    type_into("IdEdit", "70000");
    w<QSpinBox>("ChannelSpin")->setValue(2);  // the correction keeps the user there
    QCOMPARE(form->current_channel(), 2);
    QCOMPARE(edit("IdEdit")->text(), QString("65535"));
    QVERIFY(transfer_enabled());
  }

  // Changing "Type:" stores the bytes in the layout they were shown in.
  void type_change_keeps_the_neighbours_bytes() {
    // Adds 48 extra bytes to the set, with parsize grown by the same amount.
    node.x_count = 48;
    node.os.parsize += 48;
    node.channel[0].physkan = 155;  // 8 bytes
    // The values 1 to 48 are all different, so a byte that moved or was overwritten shows up in
    // the comparison.
    for (int i = 0; i < 48; ++i) node.x[i] = uint8_t(i + 1);
    uint8_t before[48];
    std::memcpy(before, node.x, sizeof before);
    form->fill(node, rf);
    QCOMPARE(edit("XBytesEdit")->text(), QString("1 2 3 4 5 6 7 8"));
    QComboBox* type = w<QComboBox>("TypeList");
    int idx = type->findText(type_name(140));  // 16 bytes
    QVERIFY(idx >= 0);
    type->setCurrentIndex(idx);
    // The form still shows the 8 bytes of type 155 when the type becomes 140. Stored in the new
    // layout of 16, they could spill into bytes of the other channels, so the old layout has to be
    // used for storing and the new one for showing.
    form->TypeListChange(idx);
    QCOMPARE(node.channel[0].physkan, 140u);
    QVERIFY(std::memcmp(node.x, before, sizeof before) == 0);
    QCOMPARE(edit("XBytesEdit")->text().split(' ').size(), 16);
  }

  // A multiplier other than 1 locks the limits, and Transfer has to leave the stored 40.0 alone
  // although 99 was typed.
  void scaling_disables_the_alarm_limits() {
    form->fill(node, rf);
    type_into("MultiEdit", "2");
    QVERIFY(!edit("AlarmHighEdit")->isEnabled());
    type_into("AlarmHighEdit", "99");  // not stored while disabled
    form->TransferClick();
    QCOMPARE(node.channel[0].steilheit, 2.0);
    QCOMPARE(node.channel[0].alarm_hi, 40.0);
  }

  void a_scan_keeps_what_was_typed() {
    // Changes the node behind the form's back, as a scan does. The form has to take up the new
    // serial number without losing the name that was typed but not yet transferred.
    form->scan_dialog = [](DNode& d, int, bool) {
      d.channel[0].sno24 = 0x77;
      return true;
    };
    node.channel[0].physkan = 140;
    form->fill(node, rf);
    type_into("NameEdit", "Typed");
    form->ScanClick();
    QCOMPARE(edit("NameEdit")->text(), QString("Typed"));
    QCOMPARE(node.channel[0].sno24, 0x77u);
  }

  void battery_replacement() {
    form->fill(node, rf);
    // Makes the percentage editable; without it the typing below would not be accepted.
    form->ReplaceClick();
    QVERIFY(!edit("BatPercentEdit")->isReadOnly());
    type_into("BatPercentEdit", "100");
    form->TransferClick();
    QCOMPARE(form->transferred, 1);
    QCOMPARE(node.gsm_etal.batbits[15], 0xE0u);
    QVERIFY(node.gsm_etal.LastBatChange != 0);
    // The hint may be followed by other boxes, so the whole record is searched.
    bool told = false;
    for (const auto& b : side.boxes)
      told |= b.text == "Reset Device to recognise partly discharged Battery!";
    QVERIFY(told);
  }

  void text_files_round_trip_and_a_bad_read_changes_nothing() {
    QTemporaryDir dir;
    std::string path = dir.filePath("set.txt").toStdString();
    // Holds `path` by reference, so assigning to it later changes which file the next read or
    // write uses.
    form->choose_text_file = [&](bool) { return path; };
    form->fill(node, rf);
    type_into("NameEdit", "Written");
    form->WriteParClick();
    // Kept as the yardstick for the second read, taken before the edits below change the node.
    DNode written = node;
    QCOMPARE(std::string(written.user.loggername), std::string("Written"));

    // A read that fails keeps the set as it was just before: what Write Par stored, what the
    // network dialog changed, what was typed.
    form->network_dialog = [](DNode& d) {
      std::strcpy(d.gsm_etal.gprs_apn, "changed.apn");
      return true;
    };
    form->NetworkClick();
    type_into("UnitEdit", "K");
    std::string bad = dir.filePath("bad.txt").toStdString();
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // ReadParClick() opens the file.
    std::ofstream(bad) << "not a parameter file\n";
    path = bad;
    form->ReadParClick();
    QCOMPARE(side.boxes.back().text, "No Parameter File: '" + bad + "'");
    QCOMPARE(std::string(node.user.loggername), std::string("Written"));
    QCOMPARE(std::string(node.gsm_etal.gprs_apn), std::string("changed.apn"));
    QCOMPARE(edit("NameEdit")->text(), QString("Written"));
    QCOMPARE(edit("UnitEdit")->text(), QString("K"));

    path = dir.filePath("set.txt").toStdString();
    form->ReadParClick();
    // The good read has to bring back the state as written, which also undoes the unit "K" typed
    // since.
    QVERIFY(std::memcmp(&node.user, &written.user, sizeof node.user) == 0);
    QVERIFY(std::memcmp(node.channel, written.channel, sizeof node.channel) == 0);
    QCOMPARE(edit("NameEdit")->text(), QString("Written"));
    QVERIFY(transfer_enabled());
    // What was read is the new starting point: Cancel keeps it.
    form->reject();
    QCOMPARE(std::string(node.user.loggername), std::string("Written"));
  }
};

}  // namespace qlx

QTEST_MAIN(qlx::ParaFormTest)
#include "parameter_form_test.moc"
