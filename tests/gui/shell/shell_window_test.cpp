// The main window on a scripted driver: start-up, command line, interface and device
// selection, the report pump and the history.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QtTest>
#include <algorithm>

#include "shell_fixture.h"
#include "win/service/terminal_form.h"
#include "workflows/shell_state.h"

using namespace qlx;
using namespace qlx::test;

namespace {
// The line holds the value, a tab and a space, then the key. Index 3 counts from 0 through the
// combo entries "(none)", "(PC local)", "5001:hostB" and "Lab_1 (TCP:5000:hostA)", so it picks the
// last of them.
const char* INI_INDEX3 = "+I QLX_V3 c\n3\t serverindex\n";
// With SERVERS loaded the combo has four entries, indexes 0 to 3, so 7 points past the end and
// start-up must fall back to "(none)".
const char* INI_INDEX7 = "+I QLX_V3 c\n7\t serverindex\n";
// Covers three kinds of line: a comment that gives no entry, a server with a name, and one
// without, which is listed as "5001:hostB". The combo shows hostB before Lab_1, so its order
// differs from the file's.
const char* SERVERS = "# test interfaces\n5000:hostA:Lab_1\n5001:hostB\n";

// Compares whole strings, unlike ShellView::has_history(), which accepts a part of a line. A
// recorded call such as "start:(PC local)" must therefore be given in full.
bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}
QStringList combo_items(QComboBox* c) {
  QStringList out;
  for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
  return out;
}
}  // namespace

// Each case builds its own Shell, whose constructor resets config(), points QLX_HOME at a new
// temporary folder and installs a recording side, so no case depends on the order of the others.
// Shell::show() stops the main timer. After that a case calls ticks() or poll_list() itself, and
// the driver's recorded calls and commands can be checked tick by tick.
class ShellWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // A first start takes the installed example list instead of complaining about a missing one;
  // the first-start notice is the only box.
  void start_without_server_list() {
    // No files are passed, so the home folder has neither a server list nor an INI file when the
    // window is made.
    Shell s;
    s.show();
    QCOMPARE(int(s.side.boxes.size()), 1);
    QVERIFY(s.has_box("First Start of Software (No INI-File: '" +
                      s.path("qlx_v3.ini").toStdString() + "')."));
    QVERIFY(QFile::exists(s.path("serverlist.ini")));
    auto* combo = s.find<QComboBox>("ServerCombo");
    QCOMPARE(combo_items(combo),
             QStringList({"(none)", "(PC local)", "local_netd (TCP:5000:127.0.0.1)"}));
    QCOMPARE(combo->currentText(), QString("(PC local)"));
    QVERIFY(contains(s.drv.calls(), "start:(PC local)"));
    QCOMPARE(s.form->windowTitle(), QString("QLX-SHELL V3.99"));
    QVERIFY(s.form->windows().TerminalForm &&
            reinterpret_cast<QWidget*>(s.form->windows().TerminalForm)->isVisible());
    QCOMPARE(s.find<QLineEdit>("NetworkEdit")->text(), QString("01"));
    QVERIFY(s.find<QCheckBox>("BroadcastCheck")->isChecked());
    // No tick has run yet, so the box shows the saved setting but cannot be changed.
    // broadcast_and_net_field() covers the tick that enables it.
    QVERIFY(!s.find<QCheckBox>("BroadcastCheck")->isEnabled());
    // With QLX_HOME everything stays in that folder: the logs beside the data.
    QVERIFY(QDir(s.path("cache")).exists() && QDir(s.path("data/log")).exists());
    QCOMPARE(s.form->minimumSize(), QSize(873, 509));
  }

  // Each row pairs an INI text with the driver call it must lead to: one index inside the combo's
  // range and one outside.
  void start_with_server_list_data() {
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("started");
    QTest::newRow("index 3") << INI_INDEX3 << "start:Lab_1 (TCP:5000:hostA)";
    QTest::newRow("index outside") << INI_INDEX7 << "start:(none)";
  }
  void start_with_server_list() {
    QFETCH(QString, ini);
    QFETCH(QString, started);
    std::string ini_text = ini.toStdString();
    // ShellFiles keeps bare pointers, so ini_text must stay alive while the constructor writes the
    // files. The constructor does that before it makes the window, which reads them at start-up.
    Shell s({}, {SERVERS, ini_text.c_str()});
    s.show();
    QCOMPARE(combo_items(s.find<QComboBox>("ServerCombo")),
             QStringList({"(none)", "(PC local)", "5001:hostB", "Lab_1 (TCP:5000:hostA)"}));
    // Both files exist, so neither the first-start notice nor any other box may come up, even for
    // the index that is out of range.
    QVERIFY(s.box_texts().empty());
    QVERIFY(contains(s.drv.calls(), started.toStdString()));
  }

  void command_line_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("ends");
    const QString usage = "Parameters:\nFNAME.qlp/.qlb/.ptx [-f FLAGS]";
    QTest::newRow("two files") << QStringList{"a.qlb", "b.qlb"} << usage << true;
    QTest::newRow("unknown option") << QStringList{"-x"} << usage << true;
    // Option letters are case-sensitive: "-F3" gets the usage box, while "-f3" in the rows below
    // is accepted and stores 3 in flags_arg.
    QTest::newRow("capital F") << QStringList{"-F3"} << usage << true;
    QTest::newRow("wrong type") << QStringList{"a.txt"} << "'a.txt' Type: ('.qlb', '.qlp', '.ptx')"
                                << true;
    QTest::newRow("text parameters") << QStringList{"0000AB_x.ptx", "-f3"} << "" << false;
    // Every kind of file is checked for the serial number in its name.
    QTest::newRow("text parameters without serial")
        << QStringList{"params.ptx", "-f3"} << "File 'params.ptx', Unknown Loggers Serial No.!"
        << false;
  }
  void command_line() {
    QFETCH(QStringList, args);
    QFETCH(QString, box);
    QFETCH(bool, ends);
    std::vector<std::string> a;
    for (const QString& x : args) a.push_back(x.toStdString());
    // The INI selects Lab_1, which a start without arguments would connect to. That gives the
    // later check for a missing "start:" call its meaning.
    Shell s(a, {SERVERS, INI_INDEX3});
    if (!s.form->ended()) s.show();
    QCOMPARE(s.form->ended(), ends);
    // An empty box column means that the row makes no check on boxes, not that it proves there
    // were none.
    if (!box.isEmpty()) QVERIFY2(s.has_box(box.toStdString()), qPrintable(box));
    // A file argument is handled instead of connecting: no interface, no timer.
    QVERIFY(!contains(s.drv.calls(), "start:Lab_1 (TCP:5000:hostA)"));
    QVERIFY(s.drv.calls().empty());
    if (!ends) QCOMPARE(s.form->state().flags_arg, 3);
  }

  void device_lines_sorted_with_names() {
    Shell s({}, {SERVERS, nullptr});
    // The file name is the serial number in hex without leading zeros. The explicit length keeps
    // the closing zero byte in the file: 6 letters plus 1 make 7. write() creates no folders and
    // ignores a failed open, so the cache folder must already exist, which it does once the window
    // is made.
    s.write("cache/2222.tmp", std::string("Cellar\0", 7));
    s.write("cache/4444.tmp", std::string("K\xFChlhaus\0", 9));  // the device's code page
    s.show();
    // The arguments are net, serial, age, signal and status, given out of serial order to exercise
    // the sorting. Ages 17 and 16 straddle a limit: the first line shows "(-17)", the second shows
    // no age. Status 0x90 gives "* <ALARM>", 0x85 gives "**" and 0x05 gives "<<BOOT(5)>>". Net
    // 0xAA gives the "(HN4V)" form of the line.
    s.drv.set_devices({dev(1, 0x3333, 17, 130, 0x90), dev(1, 0x2222, 16, 85, 0x85),
                       dev(0xAA, 0x1111, 2, 200), dev(1, 0x4444, 1, 99, 0x05)});
    s.ticks(3);
    QVERIFY(s.drv.commands().empty() || !contains(s.drv.commands(), "h"));
    s.ticks(1);  // the fourth tick asks for the list
    QVERIFY(contains(s.drv.commands(), "h"));
    QListWidget* l = s.list();
    QCOMPARE(l->count(), 4);
    QCOMPARE(s.find<QGroupBox>("NetFrame")->title(), QString("Devices: 4"));
    QCOMPARE(l->item(0)->text(), QString("(HN4V)[#001111] [IIIIIIIIII] 200"));
    QCOMPARE(l->item(1)->text(), QString("[01:#002222] [:.........] 85 (B0 A0) ** 'Cellar'"));
    QCOMPARE(l->item(2)->text(), QString("[01:#003333] [IIIIII....] 130(-17) (B0 A0) * <ALARM>"));
    QCOMPARE(l->item(3)->text(),
             QString("[01:#004444] [::........] 99 (B0 A0) <<BOOT(5)>> 'K\u00FChlhaus'"));
    // The line with net 0xAA is listed but disabled and unchecked, so it cannot be picked like the
    // ordinary lines below it.
    QVERIFY(!(l->item(0)->flags() & Qt::ItemIsEnabled));
    QCOMPARE(l->item(0)->checkState(), Qt::Unchecked);
    QCOMPARE(l->item(1)->checkState(), Qt::Checked);
    // The check mark of an ordinary line cannot be cleared.
    l->item(1)->setCheckState(Qt::Unchecked);
    QCOMPARE(l->item(1)->checkState(), Qt::Checked);
    // The next request comes 12 ticks later, not before.
    s.drv.clear_calls();
    s.ticks(11);
    QVERIFY(!contains(s.drv.commands(), "h"));
    s.ticks(1);
    QVERIFY(contains(s.drv.commands(), "h"));
  }

  void full_table_is_rebuilt_every_time() {
    Shell s;
    s.show();
    std::vector<ShellDevice> many;
    // Serials run downwards from 0x100103 to 0x100000. The table takes the first 249 devices as
    // they arrive and sorts afterwards, so the last one taken is i = 248 with 0x100000 + 259 - 248
    // = 0x10000B, which becomes the top line.
    for (uint32_t i = 0; i < 260; ++i) many.push_back(dev(1, 0x100000 + 259 - i));
    s.drv.set_devices(many);
    s.poll_list();
    QCOMPARE(s.list()->count(), 249);
    QCOMPARE(s.find<QGroupBox>("NetFrame")->title(), QString("Devices: 249"));
    QVERIFY(s.list()->item(0)->text().startsWith("[01:#10000B]"));
    QListWidgetItem* first = s.list()->item(0);
    s.poll_list();
    QVERIFY(s.list()->item(0) != first);  // emptied and refilled

    // A list of the same few devices is updated line by line instead.
    s.drv.set_devices({dev(1, 0x10), dev(1, 0x20)});
    // This poll replaces the long list with the short one. The item to compare is fetched after
    // it, because the next poll is the one that must leave the object in place.
    s.poll_list();
    first = s.list()->item(0);
    s.poll_list();
    QCOMPARE(s.list()->item(0), first);
  }

  void select_and_reselect_after_reconnect() {
    Shell s;
    s.show();
    s.drv.set_devices({dev(1, 0x2222), dev(1, 0x1111)});
    s.poll_list();
    QListWidget* l = s.list();
    // The driver reported 0x2222 first, but the list is sorted by serial number, so row 1 is
    // 0x2222.
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(1)).center());
    QCOMPARE(s.form->state().current_serial, 0x2222);
    // State 1 enables Identify but not Measure. dongles_gone_disables_device_buttons() shows
    // Measure enabled in state 2.
    QCOMPARE(s.form->state().device_state, 1);
    QCOMPARE(s.drv.selected_serial(), 0x2222);
    QCOMPARE(s.find<QGroupBox>("HistoryFrame")->title(), QString("Current Device: 01:#002222"));
    QVERIFY(contains(s.history(), "Current Device: 01:#002222"));
    QVERIFY(s.find<QPushButton>("Identify")->isEnabled());
    QVERIFY(!s.find<QPushButton>("Measure")->isEnabled());
    QCOMPARE(s.side.beeps.back(), Beep::Default);

    QTest::mouseClick(s.find<QPushButton>("TCPButton"), Qt::LeftButton);
    QVERIFY(contains(s.drv.calls(), "connect:(PC local)"));
    QCOMPARE(s.list()->count(), 0);
    QCOMPARE(s.find<QGroupBox>("NetFrame")->title(), QString("Devices: 0"));
    QCOMPARE(s.form->state().device_state, 0);
    QVERIFY(!s.find<QPushButton>("Identify")->isEnabled());
    // Reconnecting empties the list and drops the device state to 0 but keeps the serial number.
    // That number is what lets the next poll find the device again and make it current without a
    // click.
    QCOMPARE(s.form->state().current_serial, 0x2222);

    s.poll_list();
    QCOMPARE(s.form->state().device_state, 1);
    QCOMPARE(l->currentRow(), 1);
    QVERIFY(s.find<QPushButton>("Identify")->isEnabled());

    // Row 5 does not exist in a list of two. Such a row clears the selection: serial and net both
    // become -1.
    s.form->select_device(5);
    QCOMPARE(s.form->state().current_serial, -1);
    QCOMPARE(s.form->state().current_net, -1);
    QCOMPARE(s.history().back(), std::string("Current Device: <none>"));
    QCOMPARE(s.find<QGroupBox>("HistoryFrame")->title(), QString("Current Device: <none>"));
  }

  // A click on a line's check box makes that device current and highlights its line at once.
  void check_box_click_moves_the_highlight_too() {
    Shell s;
    s.show();
    s.drv.set_devices({dev(1, 0x1111), dev(1, 0x2222)});
    s.poll_list();
    QListWidget* l = s.list();
    // Row 0 is made current first, so that the later click has a highlight to move.
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(0)).center());
    QCOMPARE(l->currentRow(), 0);
    QStyleOptionViewItem opt;
    opt.initFrom(l->viewport());
    opt.rect = l->visualItemRect(l->item(1));
    // The style needs to be told that the item has a check box and text, or it has no indicator
    // rectangle to work out. The style supplies the position, so the click does not depend on
    // fixed pixel offsets.
    opt.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    opt.text = l->item(1)->text();
    QRect box = l->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, l);
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, box.center());
    QCOMPARE(s.form->state().current_serial, 0x2222);
    QCOMPARE(l->currentRow(), 1);
    QVERIFY(l->item(1)->isSelected());
    QVERIFY(!l->item(0)->isSelected());
    QCOMPARE(l->item(1)->checkState(), Qt::Checked);
  }

  void broadcast_and_net_field() {
    Shell s;
    s.show();
    s.drv.set_devices({dev(1, 0x1111), dev(7, 0x2222)});
    s.ticks(1);  // the link came up: radio controls follow the saved broadcast setting
    auto* all = s.find<QCheckBox>("BroadcastCheck");
    auto* net = s.find<QLineEdit>("NetworkEdit");
    QVERIFY(all->isEnabled() && all->isChecked());
    QVERIFY(net->isReadOnly());
    QVERIFY(s.find<QPushButton>("ScanBut")->isEnabled());
    s.poll_list();

    // Another net while "All Nets" is on: the field and the saved net follow, the list stays.
    s.drv.clear_calls();
    QListWidget* l = s.list();
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(1)).center());
    QCOMPARE(net->text(), QString("07"));
    QCOMPARE(config().rf_netz, 7u);
    // The whole call list is compared, so a "list:clear" or any other extra call would fail here
    // too. That is why the calls were cleared just before the click.
    QCOMPARE(s.drv.calls(), std::vector<std::string>{"list:keep"});
    QCOMPARE(l->count(), 2);

    // The flag is cleared by hand so that finding it set below proves that this click marked the
    // configuration as changed.
    config().config_dirty = false;
    all->click();
    QVERIFY(!all->isChecked());
    QCOMPARE(config().broadcast_flag, 0u);
    QVERIFY(config().config_dirty);
    QVERIFY(!net->isReadOnly());
    QCOMPARE(s.drv.calls().back(), std::string("list:clear"));
    QCOMPARE(l->count(), 0);
    QCOMPARE(s.find<QGroupBox>("NetFrame")->title(), QString("Devices: 0"));

    // The key replaces the selected text. "G" is not a hex digit, so the field ends up as "0" and
    // the saved net becomes 0.
    net->selectAll();
    QTest::keyClicks(net, "G");
    QCOMPARE(net->text(), QString("0"));
    QCOMPARE(config().rf_netz, 0u);
    net->setText("05");
    QCOMPARE(config().rf_netz, 5u);
    QCOMPARE(s.drv.calls().back(), std::string("list:clear"));
    // An empty field is left empty instead of being filled with "0", yet it counts as net 0.
    net->clear();
    QCOMPARE(net->text(), QString(""));
    QCOMPARE(config().rf_netz, 0u);

    all->click();
    QCOMPARE(config().broadcast_flag, 1u);
    QCOMPARE(s.drv.calls().back(), std::string("list:keep"));
  }

  void dongles_gone_disables_device_buttons() {
    Shell s;
    s.show();
    s.drv.set_devices({dev(1, 0x1111)});
    s.poll_list();
    s.form->select_device(0);
    // The state is set directly, without a driver batch, so Enabler() has to be called to bring
    // the buttons into line with it.
    s.form->state().device_state = 2;
    s.form->Enabler();
    QVERIFY(s.find<QPushButton>("Measure")->isEnabled());
    s.drv.set_link(0, 0, 1);
    s.ticks(1);  // the link status did not change: nothing is redrawn
    QVERIFY(s.find<QPushButton>("Measure")->isEnabled());
    // The link status changes from 0 to -1, and this change is what makes the tick redraw the
    // controls. The device state falls from 2 to 0 with it.
    s.drv.set_link(-1, 0, 1);
    s.ticks(1);
    for (const char* b : {"Identify", "Measure", "Synchronise", "Upload", "NewMeasure",
                          "Parameters", "Coefficients", "ScanBut"}) {
      QVERIFY2(!s.find<QPushButton>(b)->isEnabled(), b);
    }
    QVERIFY(!s.find<QCheckBox>("BroadcastCheck")->isEnabled());
    QCOMPARE(s.form->state().device_state, 0);
  }

  void no_poll_while_busy_or_without_dongles() {
    Shell s;
    s.show();
    // A countdown of 0 makes the poll due at once. The three blocks of ticks then each test one
    // obstacle: a busy workflow, a busy link and no dongles.
    s.drv.set_poll_countdown(0);
    s.form->state().workflow_busy = true;
    s.ticks(3);
    s.form->state().workflow_busy = false;
    s.drv.set_link(1, 2, 1);
    s.ticks(3);
    s.drv.set_link(0, 0, 1);
    s.ticks(3);
    QVERIFY(!contains(s.drv.commands(), "h"));
    // With the link idle and two dongles, a single tick sends the request, so the blocked poll was
    // held back and not lost.
    s.drv.set_link(0, 2, 1);
    s.ticks(1);
    QVERIFY(contains(s.drv.commands(), "h"));
  }

  void report_lines_and_history_limit() {
    Shell s;
    s.show();
    auto* memo = s.find<QPlainTextEdit>("HistoryMemo");
    memo->clear();
    // Clearing the text box does not reset the line counter kept in the shell state. Both must
    // start from zero, or the limit would be reached too early.
    s.form->state().history_count = 0;
    s.drv.add_report("#first");
    s.drv.add_report("$R-7 0");
    for (int i = 2; i <= 101; ++i) s.drv.add_report("#line " + std::to_string(i));
    s.ticks(1);  // one tick takes every queued line
    std::vector<std::string> h = s.history();
    QCOMPARE(int(h.size()), 100);
    QCOMPARE(s.form->state().history_count, 100);
    QCOMPARE(h.front(), std::string("line 2"));
    QCOMPARE(h.back(), std::string("line 101"));
    QVERIFY(s.find<QPlainTextEdit>("Terminal")->toPlainText().contains("$R-7 0"));

    // history_add() keeps the text up to the first line feed, so a closing one adds no empty line
    // and anything behind it is dropped. The total stays at 100 because two old lines make way.
    s.form->history_add("ends with a line feed\n");
    s.form->history_add("keeps this\ndrops this");
    h = s.history();
    QCOMPARE(h[h.size() - 2], std::string("ends with a line feed"));
    QCOMPARE(h.back(), std::string("keeps this"));
    QCOMPARE(int(h.size()), 100);
  }

  void link_lamp_follows_link_status() {
    Shell s;
    s.show();
    auto* lamp = s.find<QLabel>("ShellStatusBarPanel0");
    s.ticks(1);
    QCOMPARE(lamp->toolTip(), QString("Interface idle"));
    s.drv.set_link(1, 2, 1);
    s.ticks(1);
    QCOMPARE(lamp->toolTip(), QString("Interface busy"));
    s.drv.set_link(-1, 0, 0);
    s.ticks(1);
    QCOMPARE(lamp->toolTip(), QString("No interface"));
  }

  // The live dot blinks every tick; the device panel under it must not move with it, or a
  // click aimed at a button lands beside it half of the time.
  void blinking_dot_keeps_the_layout() {
    Shell s;
    s.show();
    auto* live = s.find<QLabel>("LiveImage");
    auto* frame = s.find<QGroupBox>("NetFrame");
    // Pending events and layout work are finished before any geometry is read. Otherwise a shift
    // of the panel could go unnoticed until after the comparison.
    auto settle = [&] {
      QCoreApplication::processEvents();
      s.form->centralWidget()->layout()->activate();
    };
    settle();
    const QRect at = frame->geometry();
    std::vector<bool> shown;
    // Two ticks cover both states of the dot, and the check after the loop makes sure that it
    // really changed between them.
    for (int i = 0; i < 2; ++i) {
      s.ticks(1);
      settle();
      shown.push_back(live->isVisible());
      QCOMPARE(frame->geometry(), at);
    }
    QVERIFY(shown[0] != shown[1]);
  }

  // The terminal opens beside the main window, but never off the screen.
  void terminal_opens_on_the_screen() {
    Shell s;
    s.show();
    auto* terminal = reinterpret_cast<QWidget*>(s.form->windows().TerminalForm);
    const QRect screen = s.form->screen()->availableGeometry();
    QVERIFY(terminal->isVisible());
    // frameGeometry() includes the window frame, so the title bar and borders must be on the
    // screen as well.
    QVERIFY2(screen.contains(terminal->frameGeometry()),
             qPrintable(QString("terminal at %1,%2 %3x%4 on a screen of %5x%6")
                            .arg(terminal->x())
                            .arg(terminal->y())
                            .arg(terminal->width())
                            .arg(terminal->height())
                            .arg(screen.width())
                            .arg(screen.height())));
    // Right of the main window where there is room; else narrower down to its smallest, and
    // only then pushed back onto the screen.
    const QRect main(0, 0, 873, 509);
    const QSize size(560, 420), smallest(331, 120);
    struct Case {
      QRect main, screen, place;
    };
    // The terminal starts 3 pixels right of the main window: 873 + 3 = 876. At screen width 1400
    // it shrinks to 1400 - 876 = 524. At 1100 only 224 would be left, so it takes its smallest
    // width, 331, and moves to 1100 - 331 = 769. In the fourth case 600 + 420 passes 900, so y
    // becomes 480. In the last, x goes to 0 and the height shrinks to 200.
    for (const Case& c :
         {Case{main, QRect(0, 0, 1600, 900), QRect(876, 0, 560, 420)},
          Case{main, QRect(0, 0, 1400, 900), QRect(876, 0, 524, 420)},
          Case{main, QRect(0, 0, 1100, 900), QRect(769, 0, 331, 420)},
          Case{main.translated(0, 600), QRect(0, 0, 1600, 900), QRect(876, 480, 560, 420)},
          Case{main, QRect(0, 0, 300, 200), QRect(0, 0, 331, 200)}}) {
      QCOMPARE(terminal_place(c.main, size, smallest, c.screen), c.place);
    }
  }

  void close_disconnects_and_saves() {
    // The shell starts without an INI file, so the server index found in it at the end was written
    // by the program itself.
    Shell s({}, {SERVERS, nullptr});
    s.show();
    auto* combo = s.find<QComboBox>("ServerCombo");
    // Choosing an entry is followed by a click on the button, which connects. Index 2 is
    // "5001:hostB", after "(none)" and "(PC local)".
    combo->setCurrentIndex(2);
    QTest::mouseClick(s.find<QPushButton>("TCPButton"), Qt::LeftButton);
    QVERIFY(contains(s.drv.calls(), "connect:5001:hostB"));
    QCOMPARE(config().serverindex, 2);
    // close() is used instead of destroying the form, so the window and the home folder still
    // exist while the driver calls and the saved file are checked.
    s.form->close();
    QVERIFY(contains(s.drv.calls(), "stop"));
    QFile ini(s.path("qlx_v3.ini"));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(ini.readAll().contains("2\t serverindex"));
  }
};

// The macro supplies main() with an application object and runs the private slots as cases. A slot
// whose name ends in _data fills the table for the slot it is named after. The class is defined in
// a .cpp file, so its moc output has to be included below.
QTEST_MAIN(ShellWindowTest)
#include "shell_window_test.moc"
