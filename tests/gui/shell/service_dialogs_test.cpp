// The setup dialog, the echo test and the band scan view on a scripted driver.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <functional>

#include "common/core/config.h"
#include "shell_fixture.h"
#include "win/service/band_scan.h"
#include "win/service/band_scan_form.h"
#include "win/service/echo_settings.h"
#include "win/service/echo_test_form.h"
#include "win/service/link_policy.h"
#include "win/service/settings_form.h"

using namespace qlx;
using namespace qlx::test;

namespace {
// Tests the setup dialog, the echo test and the band scan view by clicking and typing in them,
// then comparing the driver calls, settings and texts that result. The dialogs block their caller,
// so a test hands its steps to when_shown first and then opens the dialog; the steps run inside
// that blocking call. Scripted link states, statuses and results decide what a dialog sees and
// when it ends. The echo settings are shared by the whole program, so the test that changes them
// resets them at its end.
template <class T>
T* child(QWidget* w, const char* name) {
  // The result is null unless the object name matches and the widget is a T. Callers use it
  // unchecked, so a renamed widget needs its new name here too.
  return w->findChild<T*>(name);
}
}  // namespace

class ServiceDialogsTest : public QObject {
  Q_OBJECT

  // Opens the setup dialog, runs `step` in it and closes it with Cancel unless step did.
  void in_setup(Shell& s, std::function<void(TSettingsForm*)> step) {
    TSettingsForm* f = s.form->windows().SettingsForm;
    // Registered before the click, which returns once the dialog has closed. A QVERIFY that fails
    // inside step leaves step alone, so the reject below still runs and the test cannot hang in an
    // open dialog.
    when_shown(f, [f, step] {
      step(f);
      if (f->isVisible()) f->reject();
    });
    QTest::mouseClick(s.find<QPushButton>("Setup"), Qt::LeftButton);
  }

 private slots:
  void link_policy_both_ways() {
    for (uint32_t wp = 0; wp <= 3; ++wp)
      QCOMPARE(link_policy_from_boxes(link_boxes_from_policy(wp)), wp);
    // These combinations have no policy of their own. The first box off gives 0 whatever the
    // others say, and the third outranks the second, so {true, false, true} is still 3.
    QCOMPARE(link_policy_from_boxes({false, true, true}), 0u);
    QCOMPARE(link_policy_from_boxes({true, true, true}), 3u);
    QCOMPARE(link_policy_from_boxes({true, false, true}), 3u);
    QCOMPARE(link_policy_from_boxes({true, true, false}), 2u);
    QCOMPARE(link_policy_from_boxes({true, false, false}), 1u);
  }

  void no_interface_disables_link_and_options_do_not_enable_ok() {
    Shell s;
    s.show();
    // Status -1 means no link and the second value is the number of interfaces. The serial of -1
    // below leaves no device selected either.
    s.drv.set_link(-1, 0, 0);
    s.form->state().current_serial = -1;
    in_setup(s, [](TSettingsForm* f) {
      QVERIFY(!f->live_link());
      for (const char* n :
           {"LinkActiveCheck", "FastLinkCheck", "VisibleLinkCheck", "RadioOnBtn", "DongleFwBtn",
            "EchoBtn", "LoggerFwBtn", "RadioOffBtn", "ResetBtn", "ServerConBtn"})
        QVERIFY2(!child<QWidget>(f, n)->isEnabled(), n);
      QVERIFY(child<QWidget>(f, "TerminalBtn")->isEnabled());
      // OK starts disabled and must stay so after the box and the quality are changed below,
      // because there is no live link.
      QVERIFY(!child<QPushButton>(f, "OKBtn")->isEnabled());
      child<QCheckBox>(f, "CommaCheck")->click();
      child<QLineEdit>(f, "QualityEdit")->setText("55");
      QVERIFY(!child<QPushButton>(f, "OKBtn")->isEnabled());
    });
  }

  void live_link_boxes_follow_and_send_the_policy() {
    Shell s;
    s.show();
    s.drv.set_link(0, 2, 1);
    s.form->state().current_serial = 0x00A101;
    config().wakepolicy = 2;
    in_setup(s, [&](TSettingsForm* f) {
      auto* active = child<QCheckBox>(f, "LinkActiveCheck");
      auto* fast = child<QCheckBox>(f, "FastLinkCheck");
      auto* visible = child<QCheckBox>(f, "VisibleLinkCheck");
      QVERIFY(f->live_link());
      QVERIFY(active->isChecked() && fast->isChecked() && !visible->isChecked());
      QVERIFY(fast->styleSheet().contains("yellow"));
      QVERIFY(!child<QPushButton>(f, "OKBtn")->isEnabled());
      for (const char* n :
           {"RadioOnBtn", "DongleFwBtn", "EchoBtn", "LoggerFwBtn", "RadioOffBtn", "ResetBtn"})
        QVERIFY2(child<QWidget>(f, n)->isEnabled(), n);
      QVERIFY(!child<QWidget>(f, "ServerConBtn")->isEnabled());

      // Filling the boxes on a live link has already sent the policy, so those calls are dropped
      // before the click is counted.
      s.drv.clear_calls();
      // Policy 2 becomes 3: the highlight moves from the fast box to this one, and the driver gets
      // a single list:keep.
      visible->click();
      QCOMPARE(config().wakepolicy, 3u);
      QVERIFY(visible->styleSheet().contains("aqua"));
      QVERIFY(fast->styleSheet().isEmpty());
      QCOMPARE(s.drv.calls(), std::vector<std::string>{"list:keep"});
      QVERIFY(child<QPushButton>(f, "OKBtn")->isEnabled());
      // Switching the first box off gives policy 0 and locks the two boxes that depend on it.
      active->click();
      QCOMPARE(config().wakepolicy, 0u);
      QVERIFY(!fast->isEnabled() && !visible->isEnabled());
      QVERIFY(!s.form->state().workflow_busy);
    });
  }

  void ok_stores_the_options_and_limits_the_picture_quality() {
    // Quality is limited to 0..100: 250 is stored as 100 and -5 as 0. Empty text counts as 0, and
    // "7x" keeps its leading number.
    struct Case {
      const char* typed;
      int32_t stored;
    } cases[] = {{"250", 100}, {"-5", 0}, {"42", 42}, {"", 0}, {"7x", 7}};
    for (const Case& c : cases) {
      Shell s;
      s.show();
      s.drv.set_link(0, 1, 1);
      // All sixteen bits start set, so a bit that belongs to no box would show up below if OK kept
      // it.
      config().conv_bits = 0xFFFF;
      in_setup(s, [&](TSettingsForm* f) {
        child<QLineEdit>(f, "QualityEdit")->setText(c.typed);
        child<QCheckBox>(f, "ViewerCheck")->setChecked(false);
        QTest::mouseClick(child<QPushButton>(f, "OKBtn"), Qt::LeftButton);
      });
      QCOMPARE(config().camqual, c.stored);
      // Only the five boxes' bits survive, the text viewer's now cleared.
      QCOMPARE(config().conv_bits, 2u | 4u | 8u | 32u);
      QVERIFY(config().config_dirty);
    }
  }

  void echo_dialog_title_caption_and_read_outs() {
    QCOMPARE(echo_title(500, 132), std::string("Echotest"));
    QCOMPARE(echo_title(100, 132), std::string("Echotest (100 Frames / 132 Bytes)"));
    Shell s;
    s.show();
    // Status 1 is a running batch, which keeps the dialog open until finish(1) supplies the result
    // that run() returns.
    s.drv.set_link(1, 1, 1);
    TEchoDlg* e = s.form->windows().EchoDlg;
    when_shown(e, [&] {
      QCOMPARE(e->windowTitle(), QString("Device 01:#00A101"));
      QCOMPARE(child<QLabel>(e, "EchoDlgLabel")->text(),
               QString("Echotest (100 Frames / 132 Bytes)"));
      QCOMPARE(child<QLabel>(e, "Speed")->text(), QString("--- Bytes/sec"));
      QVERIFY(!child<QLabel>(e, "Label1")->isVisible());
      // The third value is the signal and the fifth the echo rate. The wait gives the dialog time
      // to read the driver again; until then the rate shows as dashes.
      s.drv.set_status({0, 0, 180, 0, 2100});
      QTest::qWait(300);
      QCOMPARE(child<QLabel>(e, "Speed")->text(), QString("2100 Bytes/sec"));
      QVERIFY(child<QLabel>(e, "Label1")->isVisible());
      QVERIFY(!child<QLabel>(e, "SigLab")->text().isEmpty());
      s.drv.finish(1);
    });
    QCOMPARE(e->run(1, 0x00A101, 100, 132), 1);
  }

  void echo_dialog_returns_a_result_that_arrives_between_its_reads() {
    Shell s;
    s.show();
    s.drv.set_link(1, 1, 1);
    int reads = 0;
    // The batch ends just after the second status read, so what the dialog has just read is
    // already out of date. It must fetch the result again once it sees the end, or it would return
    // an older one.
    s.drv.after_status_read = [&reads](ScriptedDriver& d) {
      if (++reads == 2) d.finish(1);
    };
    QCOMPARE(s.form->windows().EchoDlg->run(1, 0x00A101, 500, 132), 1);
    // The hook refers to reads, which is destroyed before s, so it is removed before the Shell is
    // torn down.
    s.drv.after_status_read = nullptr;
  }

  void echo_dialog_closes_without_a_link_and_after_a_cancel_nobody_answers() {
    Shell s;
    s.show();
    TEchoDlg* e = s.form->windows().EchoDlg;
    s.drv.set_link(-1, 0, 0);
    QElapsedTimer t;
    t.start();
    e->run(1, 0x00A101, 500, 132);
    QVERIFY(t.elapsed() < 2000);

    s.drv.set_link(1, 1, 1);  // a batch that never ends
    when_shown(e, [&] { QTest::mouseClick(child<QPushButton>(e, "Cancel"), Qt::LeftButton); });
    t.restart();
    e->run(1, 0x00A101, 500, 132);
    // With no answer to the cancel, the dialog has to wait out the grace time and then close by
    // itself. The 300 ms and 3000 ms allow for timer slack and a slow machine.
    QVERIFY(t.elapsed() >= TEchoDlg::CANCEL_GRACE_MS - 300);
    QVERIFY(t.elapsed() < TEchoDlg::CANCEL_GRACE_MS + 3000);
    QVERIFY(s.drv.calls().back() == "cancel");
  }

  void echo_test_from_setup_sends_the_settings() {
    Shell s;
    s.show();
    s.drv.set_link(0, 1, 1);
    s.form->state().current_serial = 0x00A101;
    s.form->state().current_net = 1;
    echo_settings() = {100, 132};
    s.drv.clear_calls();
    in_setup(s, [&](TSettingsForm* f) { child<QPushButton>(f, "EchoBtn")->click(); });
    std::vector<std::string> calls = s.drv.calls();
    // The command must follow the selection of net 1 and serial 0x00A101 directly, with list:keep
    // right after it. Just these neighbours are compared, because filling the link boxes adds
    // further list:keep calls.
    auto at = std::find(calls.begin(), calls.end(), "cmd:e100 132");
    QVERIFY(at != calls.end());
    QCOMPARE(*(at - 1), std::string("select:01:00A101"));
    QCOMPARE(*(at + 1), std::string("list:keep"));
    echo_settings() = {};
  }

  void band_average_and_overload() {
    uint8_t s[BAND_SAMPLES];
    std::fill(s, s + BAND_SAMPLES, 90);
    QCOMPARE(band_average(s), 90u);
    QVERIFY(!band_overload(s));
    s[40] = 255;
    QVERIFY(band_overload(s));
    QCOMPARE(band_average(s), 90u);  // the mean rises to 91; the loud channel is left out
    // This also overwrites the 255 at index 40, so index 41 becomes the one loud channel. With 80s
    // and 90s mixed, the mean depends on which channels are left out, hence the range.
    for (int i = 0; i < BAND_SAMPLES; i += 2) s[i] = 80;
    s[41] = 255;
    unsigned a = band_average(s);
    QVERIFY2(a >= 80 && a <= 90, std::to_string(a).c_str());
  }

  void band_scan_view_lists_at_most_eight_and_redraws_new_scans() {
    Shell s;
    s.show();
    s.drv.set_link(0, 20, 1);  // a count no driver can have
    // Keeps the scan command running; a finished batch would close the view before the checks.
    s.drv.auto_finish = false;
    TRssiForm* r = s.form->windows().RssiForm;
    auto* combo = child<QComboBox>(r, "IfCombo");
    when_shown(r, [&] {
      QCOMPARE(combo->count(), BAND_INTERFACES_MAX);
      QCOMPARE(combo->itemText(1), QString("1: #00F002"));
      QCOMPARE(child<QLabel>(r, "Statuszeile")->text(), QString("Dongle 0: #F001"));
      QVERIFY(s.drv.commands().back() == "s0 0 0@x0@S3 0 0@n1000");
      uint8_t scan[BAND_SAMPLES];
      std::fill(scan, scan + BAND_SAMPLES, 90);
      scan[5] = 255;
      // Cleared so that a beep found later comes from the 255 in this scan, which the average of
      // 90 leaves out.
      s.side.beeps.clear();
      s.drv.set_band_scan(scan);
      QTest::qWait(250);
      QCOMPARE(child<QLabel>(r, "Info")->text(), QString("Average: 90  "));
      QVERIFY(!s.side.beeps.empty());
      uint8_t seen[BAND_SAMPLES];
      s.drv.band_scan(seen);
      QCOMPARE(int(seen[0]), 1);  // marked as drawn

      s.drv.clear_calls();
      combo->setCurrentIndex(1);
      // Qt emits activated for a choice by the user, not for setCurrentIndex, so the test sends
      // it. The old scan must be cancelled before the command for interface 1 goes out.
      emit combo->activated(1);
      QCOMPARE(s.drv.calls(), (std::vector<std::string>{"cancel", "cmd:s0 0 0@x1@S3 0 0@n1000"}));
      QCOMPARE(child<QLabel>(r, "Statuszeile")->text(), QString("Dongle 1: #F002"));
      s.drv.finish(-10);  // the scans end: the view closes
    });
    r->exec();
    QVERIFY(!r->isVisible());
  }
};

QTEST_MAIN(ServiceDialogsTest)
#include "service_dialogs_test.moc"
