// The chart window over real files: what a load puts into the channel list, the chart and the
// list below, the messages of clicks, colours and their settings file, autoprint and printing.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QListView>
#include <QListWidget>
#include <QMimeData>
#include <QScrollBar>
#include <QtTest>
#include <cmath>

#include "common/core/home_dir.h"
#include "tests/fixtures/viewer/shell_csv.h"
#include "tests/gui/viewer/viewer_fixture.h"
#include "viewer/app/about_box.h"
#include "viewer/app/alarm_bands.h"
#include "viewer/app/chart_colors.h"
#include "viewer/app/event_marks.h"
#include "viewer/app/trend_plot.h"

using namespace qlx;
using qlx::testing::ViewerFixture;

namespace {

QStringList items(QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) {
    auto* it = list->item(i);
    out << it->text() + (it->checkState() == Qt::Checked ? "+" : "-");
  }
  return out;
}

QByteArray shell_csv(bool decimal_comma, int columns = 2, long lines = 4) {
  fixtures::ShellCsv f;
  f.columns = columns;
  f.lines = lines;
  f.decimal_comma = decimal_comma;
  return QByteArray::fromStdString(f.text());
}

constexpr const char* ALARM_FILE =
    "<LOGGER: $00AB12 'Cold room'>\n"
    "Alarms,#1:10:30,#2:5\n"
    "NO,TIME,Temp:degC,Hum\n"
    "1,t1,10,50\n"
    "2,t2,20,\n"
    "3,t3,25,60\n";

}  // namespace

class TestChartWindow : public QObject {
  Q_OBJECT
 private slots:
  void shellFileInBothSeparators_data() {
    QTest::addColumn<bool>("comma");
    QTest::newRow("comma") << false;
    QTest::newRow("decimal comma") << true;
  }
  void shellFileInBothSeparators() {
    QFETCH(bool, comma);
    ViewerFixture v;
    QString path = v.write("00AB12_1.csv", shell_csv(comma));
    QCOMPARE(v.window->view_load(path), 0);
    QVERIFY2(v.script.problems().empty(), v.script.problems().c_str());
    QCOMPARE(items(v.window->channel_list()),
             QStringList({"Paper+", "Events-", "T1(degC)+", "T2(degC)+"}));
    TrendPlot* plot = v.window->chart();
    QCOMPARE(plot->series(1)->data()->size(), 4);
    QVERIFY(plot->series(1)->visible());
    QCOMPARE(plot->series(1)->data()->at(3)->value, fixtures::ShellCsv::value(1, 4));
    QCOMPARE(plot->title(), QString("Logger: #00AB12"));
    QCOMPARE(v.window->windowTitle(),
             "Trendix2-csv V1.00 - Logger: #00AB12 - File: '" + path + "'");
    QCOMPARE(v.window->panel_text(0), QString("13 Lines, 2 Channels, 4 Data, 8 Events"));
    // The list under the chart is the work file: header normalised, one line per input line.
    QCOMPARE(v.window->text_model().rowCount(), 14);
    QCOMPARE(v.window->text_model().line(7),
             QString("No,          Time,          T1(degC),          T2(degC)"));
    QVERIFY(
        v.window->text_model().line(8).endsWith(QString::number(fixtures::ShellCsv::value(1, 1))));
  }

  void columnsWithoutHeaderGapsAndEvents() {
    ViewerFixture v;
    QString path = v.write("x.txt",
                           "<TIME: 1>\n<ERROR: e>\n<NEW PAR>\n<READOUT>\n<other>\n"
                           "1,t,1,2\n2,t,,3\n3,t,4,5,6\n");
    QCOMPARE(v.window->view_load(path), 0);
    QCOMPARE(v.script.shown().size(), size_t(1));
    QCOMPARE(v.script.shown()[0].text, std::string("Too many data in line 6"));
    QCOMPARE(v.script.shown()[0].level, MsgLevel::Warning);
    QCOMPARE(items(v.window->channel_list()),
             QStringList({"Paper+", "Events-", "??0+", "??1+", "??2+"}));
    TrendPlot* plot = v.window->chart();
    QVERIFY(std::isnan(plot->series(0)->data()->at(1)->value));
    QCOMPARE(plot->series(0)->data()->at(2)->value, 4.0);
    QVERIFY(!plot->events()->visible());
    std::vector<EventKind> kinds;
    for (const EventMark& m : plot->events()->marks()) kinds.push_back(m.kind);
    QCOMPARE(kinds, (std::vector<EventKind>{EventKind::Time, EventKind::Fault, EventKind::NewPar,
                                            EventKind::Readout, EventKind::Other}));
    QCOMPARE(event_color(int(EventKind::Time)), QColor(0, 0x80, 0));
    QCOMPARE(event_color(int(EventKind::NewPar)), QColor(0, 0, 0xFF));
    // Checking "Events" shows them; "Paper" switches the grids.
    v.window->channel_list()->item(1)->setCheckState(Qt::Checked);
    QVERIFY(plot->events()->visible());
    v.window->channel_list()->item(0)->setCheckState(Qt::Unchecked);
    QVERIFY(!plot->xAxis->grid()->visible());
    v.window->channel_list()->item(3)->setCheckState(Qt::Unchecked);
    QVERIFY(!plot->series(1)->visible());
    QVERIFY(!v.window->loaded().channels[1].visible);
    // No associated-program button for a file that is not .csv.
    QVERIFY(!v.window->assoc_enabled());
  }

  void differentLoggersWarnAndCaptionShowsTheNewest() {
    ViewerFixture v;
    QString path = v.write("a.csv", "<LOGGER: $00AB12>\n<LOGGER: $00CD34>\n<LOGGER: $00CD34>\n");
    QCOMPARE(v.window->view_load(path), 0);
    QCOMPARE(v.script.shown().size(), size_t(1));
    QCOMPARE(v.script.shown()[0].text,
             std::string("Files from different Loggers (#00CD34 and #00AB12)"));
    QVERIFY(v.window->windowTitle().contains("Logger: #00CD34"));
    QCOMPARE(v.window->panel_text(0), QString("3 Lines, 0 Channels, 0 Data, 3 Events"));
  }

  void alarmsBandsPictureAndSeriesMessages() {
    ViewerFixture v;
    QCOMPARE(v.window->view_load(v.write("al.csv", ALARM_FILE)), 0);
    QCOMPARE(v.window->loaded().channels_in_alarm, 1);
    QCOMPARE(v.window->chart()->title(), QString("Logger: #00AB12 'Cold room'"));
    TrendPlot* plot = v.window->chart();
    plot->replot();
    QCOMPARE(plot->bands()->bands().size(), size_t(1));
    QCOMPARE(plot->bands()->bands()[0].low, 10.0);
    QVERIFY(v.window->alarm_timer_running());
    bool before = v.window->alarm_picture_visible();
    v.window->AlarmTimerTimer();
    QCOMPARE(v.window->alarm_picture_visible(), !before);

    v.window->ChartClickSeries(0);
    v.window->ChartClickSeries(1);
    auto shown = v.script.shown();
    QCOMPARE(shown.size(), size_t(2));
    QCOMPARE(shown[0].level, MsgLevel::Warning);
    QCOMPARE(shown[0].text, std::string("Channel Temp:degC: ***ALARM***\n\n"
                                        "Minimum: 10 degC (Alarm Low: 10)\n"
                                        "Maximum: 25 degC (Alarm High: 30)"));
    QCOMPARE(shown[1].level, MsgLevel::Info);
    QCOMPARE(shown[1].text, std::string("Channel Hum:\n\nMinimum: 50 Hum\nMaximum: 60 Hum"));

    // Within the limits: the Info text with the limits.
    ViewerFixture ok;
    QCOMPARE(ok.window->view_load(ok.write("ok.csv", "Alarms,#1:5:30\nNO,TIME,T\n1,t,20\n")), 0);
    QCOMPARE(ok.window->loaded().channels_in_alarm, 0);
    ok.window->chart()->replot();
    QVERIFY(!ok.window->alarm_timer_running());
    QVERIFY(!ok.window->alarm_picture_visible());
    ok.window->ChartClickSeries(0);
    QCOMPARE(
        ok.script.shown().at(0).text,
        std::string("Channel T:\n\nMinimum: 20 T (Alarm Low: 5)\nMaximum: 20 T (Alarm High: 30)"));
  }

  void clickOnTheChartSelectsTheLine() {
    ViewerFixture v;
    QCOMPARE(v.window->view_load(v.write("al.csv", ALARM_FILE)), 0);
    v.window->ChartClick(4.2);  // line 4 is list item 3
    QCOMPARE(v.window->text_list()->currentIndex().row(), 3);
    QCOMPARE(v.window->text_model().line(3), QString("1,          t1,          10,          50"));
    v.window->ChartClick(50);
    v.window->ChartClick(0.2);
    QCOMPARE(v.script.beeps().size(), size_t(2));
    v.window->ChartMouseMove(2, 12.5);
    QCOMPARE(v.window->panel_text(1), QString("Value = 12.5"));
  }

  // The list measures one line for all; a long header or data line in the middle of the file
  // must still be shown whole (with a scroll bar), not cut to the width of a short last line.
  void textListShowsLongLinesWhole() {
    ViewerFixture v;
    QByteArray text = "<LOGGER: $00AB12>\nNO,TIME";
    for (int c = 1; c <= 14; ++c) text += ",Temperature_" + QByteArray::number(c) + "(degC)";
    text += "\n1,20261218000100";
    for (int c = 1; c <= 14; ++c) text += "," + QByteArray::number(20 + c * 0.25);
    text += "\n<end>\n";
    v.window->resize(900, 600);
    v.window->show();
    QCOMPARE(v.window->view_load(v.write("wide.csv", text)), 0);
    QListView* list = v.window->text_list();
    QCoreApplication::processEvents();
    list->doItemsLayout();
    for (int row : {1, 2}) {
      const QString line = v.window->text_model().line(row);
      const int needed = list->fontMetrics().horizontalAdvance(line);
      QVERIFY2(list->visualRect(v.window->text_model().index(row)).width() >= needed,
               qPrintable(QString("row %1 needs %2 pixels").arg(row).arg(needed)));
    }
    QVERIFY(list->horizontalScrollBar()->maximum() > 0);
  }

  // Zoomed in, the time texts under the chart stand on whole lines, each once, and apart.
  void timeLabelsStayApartWhenZoomed() {
    ViewerFixture v;
    QByteArray text = "NO,TIME,T\n";
    for (int i = 1; i <= 60; ++i)
      text += QByteArray::number(i) + ",09.05.2023 06:" + QByteArray::number(10 + i % 50) + ":20," +
              QByteArray::number(20 + i % 7) + "\n";
    v.window->resize(900, 600);
    v.window->show();
    QCOMPARE(v.window->view_load(v.write("times.csv", text)), 0);
    TrendPlot* plot = v.window->chart();
    QCoreApplication::processEvents();
    const QFontMetrics fm(plot->xAxis->tickLabelFont());
    for (auto [from, to] : {std::pair{0.0, 61.0}, {1.0, 21.0}, {10.0, 13.0}}) {
      plot->xAxis->setRange(from, to);
      plot->replot();
      const QVector<double> ticks = plot->xAxis->tickVector();
      const QVector<QString> labels = plot->xAxis->tickVectorLabels();
      QVERIFY(ticks.size() >= 2);
      for (int i = 0; i < ticks.size(); ++i) {
        QCOMPARE(ticks[i], std::round(ticks[i]));
        if (i == 0) continue;
        QVERIFY2(labels[i] != labels[i - 1], qPrintable(labels[i]));
        double apart =
            plot->xAxis->coordToPixel(ticks[i]) - plot->xAxis->coordToPixel(ticks[i - 1]);
        QVERIFY2(
            apart > fm.horizontalAdvance(labels[i]),
            qPrintable(
                QString("%1 and %2 are %3 pixels apart").arg(labels[i - 1], labels[i]).arg(apart)));
      }
    }
  }

  void coloursAreStoredAtTheItemPositionAndAppliedNextTime() {
    QString csv;
    {
      ViewerFixture v;
      QString path = v.write("c.csv", shell_csv(false, 3));
      QCOMPARE(v.window->view_load(path), 0);
      QListWidget* list = v.window->channel_list();
      v.next_color = QColor(0x12, 0x34, 0x56);
      // The third channel item is list position 4.
      v.window->ChannelListRightClick(list->visualItemRect(list->item(4)).center());
      QCOMPARE(v.window->panel_text(1), QString("Select Color for 'T3(degC)'"));
      QCOMPARE(v.window->settings().colors[4], 0x563412);
      QCOMPARE(v.window->chart()->series(2)->pen().color(), v.next_color);
      v.next_color = QColor(0xF0, 0xF0, 0xE0);
      v.window->ChannelListRightClick(list->visualItemRect(list->item(0)).center());
      QCOMPARE(v.window->settings().colors[0], 0xE0F0F0);
      QCOMPARE(v.window->chart()->chart_color(), v.next_color);
      // Right-click on "Events" only beeps.
      v.window->ChannelListRightClick(list->visualItemRect(list->item(1)).center());
      QCOMPARE(v.script.beeps().size(), size_t(1));
      QVERIFY(v.window->settings().changed);
      v.window->close();  // writes Trendix.ini

      QFile ini(v.dir() + "/Trendix.ini");
      QVERIFY(ini.open(QIODevice::ReadOnly));
      QList<QByteArray> lines = ini.readAll().split('\n');
      // 256 colours, printer, autoprint, then the named settings, and the final line end
      QCOMPARE(lines.size(), 262);
      QCOMPARE(lines[258], QByteArray("about_link=") + DEFAULT_ABOUT_LINK);
      QCOMPARE(lines[260], QByteArray("axes_per_unit=1"));
      QCOMPARE(lines[4], QByteArray("5649426"));
      QCOMPARE(lines[3], QByteArray("-1"));

      // A new window of the same home reads it and colours the series of that item position.
      v.open_window();
      QCOMPARE(v.window->view_load(path), 0);
      QCOMPARE(v.window->chart()->series(2)->pen().color(), QColor(0x12, 0x34, 0x56));
      QCOMPARE(v.window->chart()->series(0)->pen().color(), QColor(Qt::red));
      QCOMPARE(v.window->chart()->chart_color(), QColor(0xF0, 0xF0, 0xE0));
      QCOMPARE(v.window->chart()->bands()->bands().size(), size_t(0));
    }
  }

  void failedLoadsShowTheFileItself() {
    ViewerFixture v;
    QCOMPARE(v.window->view_load(v.write("good.csv", "NO,TIME,a\n1,t,1\n")), 0);
    QVERIFY(!v.window->panel_text(0).isEmpty());
    v.script.clear();
    QString empty = v.write("empty.csv", "");
    QCOMPARE(v.window->view_load(empty), -1);
    // The previous file's summary does not stay in the status bar.
    QCOMPARE(v.window->panel_text(0), QString("0 Lines, 0 Channels, 0 Data, 0 Events"));
    QCOMPARE(v.script.shown().at(0).text, std::string("Sourcefile is empty"));
    QCOMPARE(v.script.shown().at(0).level, MsgLevel::Error);
    QCOMPARE(v.window->text_model().rowCount(), 0);

    QString missing = v.dir() + "/missing.csv";
    QCOMPARE(v.window->view_load(missing), -1);
    QCOMPARE(v.script.shown().at(1).text, "Can't open File '" + missing.toStdString() + "'");
    QCOMPARE(v.window->panel_text(0), QString());

    // More than 20 over-long lines: the load fails and the list shows the file as it is.
    QByteArray many;
    for (int i = 0; i < 21; ++i) many += QByteArray(1100, 'x') + "\n";
    QString bad = v.write("long.csv", "<a>\n" + many);
    QCOMPARE(v.window->view_load(bad), -1);
    // One box says how many, not one box per line.
    QCOMPARE(v.script.shown().size(), size_t(2 + 1));
    QCOMPARE(v.script.shown().at(2).text,
             std::string("21 Lines too long (ignored), the first is Line 2"));
    QCOMPARE(v.window->text_model().rowCount(), 22);
    QCOMPARE(v.window->text_model().line(0), QString("<a>"));
    QCOMPARE(items(v.window->channel_list()), QStringList({"Paper+", "Events-"}));

    // One over-long line is reported and skipped; the rest loads.
    QString one = v.write("one.csv", "NO,TIME,a\n" + QByteArray(1100, 'y') + "\n1,t,5\n");
    QCOMPARE(v.window->view_load(one), 0);
    QCOMPARE(v.script.shown().back().text, std::string("Line 2 too long (ignored)"));
    QCOMPARE(v.window->chart()->series(0)->data()->at(0)->key, 3.0);
  }

  void eachViewerListsItsOwnWorkFile() {
    ViewerFixture v;
    QString a = v.write("a.csv", "NO,TIME,a\n1,t,1\n");
    QString b = v.write("b.csv", "NO,TIME,b\n1,t,2\n2,t,3\n");
    QCOMPARE(v.window->view_load(a), 0);
    ChartWindow second(v.dir().toStdString(), v.dir().toStdString());
    QCOMPARE(second.view_load(b), 0);
    QVERIFY(v.window->work_files().own() != second.work_files().own());
    // The first window's list is unchanged; the fixed name holds the newest load.
    QCOMPARE(v.window->text_model().line(0), QString("No,          Time,          a"));
    QFile fixed(v.dir() + "/cswork.tmp");
    QVERIFY(fixed.open(QIODevice::ReadOnly));
    QVERIFY(fixed.readAll().startsWith("No,          Time,          b\n"));
    // Loading again in the first window leaves the fixed file readable by the other.
    QCOMPARE(v.window->view_load(b), 0);
    QCOMPARE(second.text_model().line(0), QString("No,          Time,          b"));
    std::string own = v.window->work_files().own();
    v.window.reset();
    QVERIFY(!QFile::exists(QString::fromStdString(own)));
    QVERIFY(QFile::exists(v.dir() + "/cswork.tmp"));
  }

  void autoprintAsksAtActivationAndAfterOwnForms() {
    ViewerFixture v;
    v.window->settings().autoprint = AUTOPRINT_ON;
    v.window->settings().printer = PDF_PRINTER;
    QString path = v.write("p.csv", ALARM_FILE);
    QCOMPARE(v.window->view_load(path), 0);
    v.script.expect("Autoprint Graphics on Printer 'PDF file'?", ANSWER_NO);
    v.window->FormActivate();
    v.script.expect("Autoprint Graphics", ANSWER_NO);
    v.window->SetupClick();
    v.script.expect("Autoprint Graphics", ANSWER_YES);
    v.window->AboutClick();
    QCOMPARE(v.forms_run, 2);
    QVERIFY2(v.script.problems().empty(), v.script.problems().c_str());
    QCOMPARE(v.script.shown().at(0).caption, std::string("Autoprint"));
    // Yes printed beside the data without asking.
    QVERIFY(QFile::exists(v.dir() + "/p.pdf"));

    ViewerFixture lost;
    {
      QFile ini(lost.dir() + "/Trendix.ini");
      ini.open(QIODevice::WriteOnly);
      for (int i = 0; i < 256; ++i) ini.write("-1\n");
      ini.write("No Such Printer 42\n1\n");
    }
    lost.open_window();
    QCOMPARE(lost.window->settings().autoprint, AUTOPRINT_NO_PRINTER);
    lost.window->FormActivate();
    QCOMPARE(lost.script.shown().at(0).text,
             std::string("Can't find default Printer:\n'No Such Printer 42'"));
  }

  // A missing printer with autoprint off: choosing a printer stores its name and nothing else.
  void choosingAPrinterKeepsAutoprintAsItWas() {
    for (int stored : {0, 1}) {
      ViewerFixture v;
      {
        QFile ini(v.dir() + "/Trendix.ini");
        ini.open(QIODevice::WriteOnly);
        for (int i = 0; i < 256; ++i) ini.write("-1\n");
        ini.write("No Such Printer 42\n" + QByteArray::number(stored) + "\n");
      }
      v.open_window();
      QCOMPARE(v.window->settings().autoprint, AUTOPRINT_NO_PRINTER);
      v.window->dialogs().printer_setup = [](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        return true;
      };
      v.window->PrinterSetupClick();
      QCOMPARE(v.window->settings().autoprint, stored);
      QCOMPARE(v.window->settings().printer, std::string(PDF_PRINTER));
      v.script.clear();
      if (stored) v.script.expect("Autoprint Graphics", ANSWER_NO);
      v.window->AboutClick();
      QCOMPARE(v.script.shown().size(), size_t(stored));
      // The file keeps the choice, also while the printer was missing.
      v.window->close();
      ViewerSettings back;
      QVERIFY(back.read(viewer_ini_path(v.dir().toStdString())));
      QCOMPARE(back.autoprint, stored);
    }
    ViewerSettings missing;
    missing.autoprint = AUTOPRINT_NO_PRINTER;
    missing.autoprint_stored = AUTOPRINT_OFF;
    QTemporaryDir d;
    QVERIFY(missing.write((d.path() + "/T.ini").toStdString()));
    ViewerSettings read;
    QVERIFY(read.read((d.path() + "/T.ini").toStdString()));
    QCOMPARE(read.autoprint, AUTOPRINT_OFF);
  }

  void aboutBoxHasADefaultLinkKeptAsASetting() {
    ViewerFixture v;
    QCOMPARE(v.window->settings().about_link, std::string(DEFAULT_ABOUT_LINK));
    AboutBox plain(v.dir(), QString::fromStdString(v.window->settings().about_link));
    QCOMPARE(plain.link().url, QString(DEFAULT_ABOUT_LINK));
    QVERIFY(!plain.link().shown.startsWith("http"));
    {
      QFile ini(v.dir() + "/Trendix.ini");
      ini.open(QIODevice::WriteOnly);
      for (int i = 0; i < 256; ++i) ini.write("-1\n");
      ini.write("\n0\nabout_link=https://lab.example/qlx\n");
    }
    v.open_window();
    QCOMPARE(v.window->settings().about_link, std::string("https://lab.example/qlx"));
    // "ablink.dat" still comes first.
    v.write("ablink.dat", "http://other.example/\nProject\n");
    AboutBox file(v.dir(), "https://lab.example/qlx");
    QCOMPARE(file.link().url, QString("http://other.example/"));
  }

  // The band mixes its series colour with the chart colour: red on yellow paper.
  void alarmBandMixesWithThePaperColour() {
    ViewerFixture v;
    v.window->settings().colors[COLOR_PAPER] = color_to_stored(QColor(255, 255, 127));
    QCOMPARE(v.window->view_load(v.write("al.csv", ALARM_FILE)), 0);
    TrendPlot* plot = v.window->chart();
    plot->resize(800, 600);
    plot->replot();
    QImage img = plot->toPixmap(800, 600).toImage();
    // Below the line in the middle of the plot (which passes 20 there), inside the band.
    int x = plot->axisRect()->center().x();
    QColor band(img.pixel(x, int(plot->yAxis->coordToPixel(12))));
    QCOMPARE(band, QColor(255, 223, 111));
  }

  // Points at their times: a pause breaks the line, a click still picks the line under it,
  // events sit at the time of their line, and the choice is remembered.
  void timeAxisPlacesPointsAtTheirTimes() {
    ViewerFixture v;
    QByteArray text = "NO,TIME,T(degC)\n";
    text += "1,20261218000000,1\n2,20261218000100,2\n3,20261218000200,3\n<MSG:'door'>\n";
    text += "5,20261221000200,4\n6,20261221000300,5\n";
    QCOMPARE(v.window->view_load(v.write("t.csv", text)), 0);
    TrendPlot* plot = v.window->chart();
    QCOMPARE(plot->series(0)->data()->at(2)->key, 4.0);  // line numbers first
    QAction* time = v.window->findChild<QAction*>("actionTimeAxis");
    QVERIFY(time && !time->isChecked());
    time->trigger();
    QVERIFY(plot->time_axis());
    auto data = plot->series(0)->data();
    const double t0 = 1797552000;  // 2026-12-18 00:00:00 as written
    QCOMPARE(data->at(0)->key, t0);
    QCOMPARE(data->at(2)->key, t0 + 120);
    QVERIFY(std::isnan(data->at(3)->value));  // the three days break the line
    QCOMPARE(data->at(4)->key, t0 + 3 * 86400 + 120);
    QCOMPARE(data->size(), 6);
    QCOMPARE(plot->events()->marks().at(0).x, t0 + 120);
    QVERIFY(plot->xAxis->range().size() > 3 * 86400);
    // The line nearest the time clicked is selected in the list.
    QCOMPARE(plot->line_times().line_near(t0 + 3 * 86400), 6.0);
    QVERIFY(v.window->settings().time_axis && v.window->settings().changed);
    time->trigger();
    QCOMPARE(plot->series(0)->data()->at(2)->key, 4.0);

    // A file without times keeps its line numbers and says so.
    time->trigger();
    QCOMPARE(v.window->view_load(v.write("n.csv", "NO,TIME,a\n1,t1,5\n2,t2,6\n")), 0);
    QCOMPARE(plot->series(0)->data()->at(1)->key, 3.0);
  }

  // One axis per unit, the housekeeping channels hidden at first; the setting brings back
  // the single axis.
  void axesPerUnit() {
    ViewerFixture v;
    QString path = v.write("u.csv",
                           "NO,TIME,T1(degC),RH(%rH),T2(degC),HK-BAT(mV)\n"
                           "1,t,20,40,21,150000\n2,t,21,45,22,149000\n");
    QCOMPARE(v.window->view_load(path), 0);
    TrendPlot* plot = v.window->chart();
    QCOMPARE(plot->series(0)->valueAxis(), plot->yAxis);
    QCOMPARE(plot->series(2)->valueAxis(), plot->yAxis);
    QCOMPARE(plot->series(1)->valueAxis(), plot->yAxis2);
    QCOMPARE(plot->yAxis->label(), QString("degC"));
    QCOMPARE(plot->yAxis2->label(), QString("%rH"));
    QVERIFY(plot->yAxis2->visible());
    QCOMPARE(
        items(v.window->channel_list()),
        QStringList({"Paper+", "Events-", "T1(degC)+", "RH(%rH)+", "T2(degC)+", "HK-BAT(mV)-"}));
    QVERIFY(!plot->series(3)->visible());
    QVERIFY(plot->yAxis->range().upper < 100);
    QCOMPARE(plot->value_axes().size(), 2);
    // Shown again, the counter gets an axis of its own and the temperatures keep theirs.
    v.window->channel_list()->item(5)->setCheckState(Qt::Checked);
    QCOMPARE(plot->value_axes().size(), 3);
    QVERIFY(plot->yAxis->range().upper < 100);

    QAction* per_unit = v.window->findChild<QAction*>("actionAxesPerUnit");
    QVERIFY(per_unit && per_unit->isChecked());
    per_unit->trigger();
    QVERIFY(!v.window->settings().axes_per_unit);
    for (int i = 0; i < 4; ++i) QCOMPARE(plot->series(i)->valueAxis(), plot->yAxis);
    QVERIFY(!plot->yAxis2->visible());
    QVERIFY(plot->yAxis->range().contains(150000));
    // With the single axis nothing starts hidden.
    QCOMPARE(v.window->view_load(path), 0);
    QVERIFY(plot->series(3)->visible());
  }

  void printToPdfAsksFirstAndWritesOnePage() {
    ViewerFixture v;
    v.window->settings().printer = PDF_PRINTER;
    QCOMPARE(v.window->view_load(v.write("al.csv", ALARM_FILE)), 0);
    v.next_pdf = v.dir() + "/report.pdf";
    v.script.expect("OK to print Graphics?\n(Printer: 'PDF file')", ANSWER_CANCEL);
    v.window->PrintClick();
    QVERIFY(!QFile::exists(v.next_pdf));
    v.script.expect("OK to print Graphics?", ANSWER_OK);
    v.window->PrintClick();
    QVERIFY2(v.script.problems().empty(), v.script.problems().c_str());
    QCOMPARE(v.script.shown().at(0).caption, std::string("Print"));
    QFile pdf(v.next_pdf);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QByteArray bytes = pdf.readAll();
    QVERIFY(bytes.startsWith("%PDF"));
    QCOMPARE(bytes.count("/Type /Page") - bytes.count("/Type /Pages"), 1);
  }

  // Autoprint prints the loaded file: the question comes once the chart holds it.
  void autoprintWaitsForTheLoad() {
    ViewerFixture v;
    v.window->settings().autoprint = AUTOPRINT_ON;
    v.window->settings().printer = PDF_PRINTER;
    QString path = v.write("big.csv", shell_csv(false, 4, 200000));
    int items_at_question = -1;
    v.script.on_problem = [&](const std::string&) {
      items_at_question = v.window->channel_list()->count();
    };
    v.window->show();  // asks on activation, as the program's start does
    QCOMPARE(v.window->view_load(path), 0);
    QTRY_VERIFY(items_at_question >= 0);
    QCOMPARE(items_at_question, 6);  // Paper, Events and the four channels
    QCOMPARE(v.script.shown().at(0).text, std::string("Autoprint Graphics on Printer 'PDF file'?"));
  }

  // Both print questions are asked with the question icon.
  void printQuestionsAreQuestions() {
    ViewerFixture v;
    v.window->settings().autoprint = AUTOPRINT_ON;
    v.window->settings().printer = PDF_PRINTER;
    QCOMPARE(v.window->view_load(v.write("q.csv", ALARM_FILE)), 0);
    v.script.expect("Autoprint Graphics", ANSWER_NO);
    v.window->FormActivate();
    v.script.expect("OK to print Graphics?", ANSWER_CANCEL);
    v.window->PrintClick();
    QVERIFY2(v.script.problems().empty(), v.script.problems().c_str());
    QCOMPARE(v.script.shown().at(0).level, MsgLevel::Question);
    QCOMPARE(v.script.shown().at(1).level, MsgLevel::Question);
  }

  // A colour chosen for a channel that is switched off switches it on, on axes that show it.
  void colourForAHiddenChannelShowsIt() {
    ViewerFixture v;
    QString path = v.write("h.csv", "NO,TIME,low,high\n1,t,1,1000\n2,t,2,2000\n3,t,3,1500\n");
    QCOMPARE(v.window->view_load(path), 0);
    QListWidget* list = v.window->channel_list();
    list->item(3)->setCheckState(Qt::Unchecked);
    TrendPlot* plot = v.window->chart();
    QVERIFY(!plot->series(1)->visible());
    QVERIFY(plot->yAxis->range().upper < 100);
    v.next_color = QColor(0, 0x80, 0);
    v.window->ChannelListRightClick(list->visualItemRect(list->item(3)).center());
    QCOMPARE(v.window->panel_text(1), QString("Select Color for 'high'"));
    QCOMPARE(list->item(3)->checkState(), Qt::Checked);
    QVERIFY(plot->series(1)->visible());
    QVERIFY(plot->yAxis->range().contains(1000) && plot->yAxis->range().contains(2000));
  }

  // Overlapping alarm bands: each band and its border stay visible.
  void overlappingAlarmBandsStayVisible() {
    ViewerFixture v;
    QString path = v.write("b.csv",
                           "Alarms,#1:10:30,#2:3:9,#3:1:100\nNO,TIME,a,b,c\n"
                           "1,t,-20,-20,-20\n2,t,120,120,120\n");
    QCOMPARE(v.window->view_load(path), 0);
    TrendPlot* plot = v.window->chart();
    plot->resize(800, 600);
    plot->replot();
    QImage img = plot->toPixmap(800, 600).toImage();
    const int x = plot->axisRect()->left() + 5;  // where the lines are far below the bands
    auto at = [&](double value) { return img.pixel(x, int(plot->yAxis->coordToPixel(value))); };
    // Band 3 alone, with band 2, with band 1: three different fills.
    QRgb only3 = at(50), with2 = at(6), with1 = at(20);
    QVERIFY(only3 != qRgb(255, 255, 255));
    QVERIFY(with2 != only3);
    QVERIFY(with1 != only3);
    QVERIFY(with1 != with2);
    // The borders of the inner bands are drawn over the outer fill, in their series' colours.
    auto border_in_column = [&](double value, QColor color) {
      int y = int(std::lround(plot->yAxis->coordToPixel(value)));
      int found = 0;
      for (int xx = int(plot->axisRect()->left()); xx < int(plot->axisRect()->right()); ++xx)
        for (int dy = -1; dy <= 1; ++dy) found += QColor(img.pixel(xx, y + dy)) == color;
      return found;
    };
    QVERIFY(border_in_column(30, plot->series(0)->pen().color()) > 50);
    QVERIFY(border_in_column(9, plot->series(1)->pen().color()) > 50);
  }

  // A file whose opening failed is not named in the caption.
  void captionNamesOnlyALoadedFile() {
    ViewerFixture v;
    QString missing = v.dir() + "/missing.csv";
    QCOMPARE(v.window->view_load(missing), -1);
    QCOMPARE(v.window->windowTitle(), QString(VIEWER_TITLE));
    QString good = v.write("g.csv", "NO,TIME,a\n1,t,1\n");
    QCOMPARE(v.window->view_load(good), 0);
    QCOMPARE(v.window->windowTitle(), QString("%1 - File: '%2'").arg(VIEWER_TITLE, good));
    QCOMPARE(v.window->view_load(missing), -1);
    QCOMPARE(v.window->windowTitle(), QString(VIEWER_TITLE));
  }

  // The associated program gets the whole path, and a failure is told.
  void associatedProgramGetsTheAbsolutePath() {
    ViewerFixture v;
    v.write("rel.csv", "NO,TIME,a\n1,t,1\n");
    QString cwd = QDir::currentPath();
    QDir::setCurrent(v.dir());
    QCOMPARE(v.window->view_load("rel.csv"), 0);
    v.window->AssocClick();
    QCOMPARE(v.script.documents().at(0), v.dir().toStdString() + "/rel.csv");
    v.script.documents_fail = true;
    v.window->AssocClick();
    QDir::setCurrent(cwd);
    QCOMPARE(v.script.shown().at(0).level, MsgLevel::Error);
    QCOMPARE(v.script.shown().at(0).text,
             "Can't start the program associated with '" + v.dir().toStdString() + "/rel.csv'");
  }

  void copyManualAndAssociatedProgram() {
    ViewerFixture v;
    QString path = v.write("c.csv", shell_csv(false));
    QCOMPARE(v.window->view_load(path), 0);
    v.window->CopyClick();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    QVERIFY(mime->hasImage());
    QVERIFY(mime->data("image/svg+xml").contains("<svg"));
    QCOMPARE(v.script.shown().at(0).caption, std::string("Clipboard"));

    // The installed manual (the build tree has one where an install puts it), unless the
    // home folder has its own.
    v.window->ManualClick();
    QCOMPARE(
        v.script.documents().at(0),
        install_data_dir(QCoreApplication::applicationDirPath().toStdString()) + "/QLX_Shell.pdf");
    v.write("QLX_Shell.pdf", "%PDF-1.4");
    v.window->ManualClick();
    QCOMPARE(v.script.documents().at(1), v.dir().toStdString() + "/QLX_Shell.pdf");
    // No program for PDF files: the box names the manual, to be opened by hand.
    v.script.documents_fail = true;
    v.script.expect("No program to show PDF files was found. The manual is '" +
                    v.dir().toStdString() + "/QLX_Shell.pdf'.");
    v.window->ManualClick();
    v.script.documents_fail = false;

    v.window->AssocClick();
    QVERIFY(v.window->assoc_enabled());
    QCOMPARE(v.script.documents().at(3), path.toStdString());
    QString txt = v.write("d.txt", "NO,TIME,a\n1,t,1\n");
    QCOMPARE(v.window->view_load(txt), 0);
    v.window->AssocClick();
    QCOMPARE(v.script.documents().at(4), txt.toStdString() + ".csv");
    QVERIFY(QFile::exists(txt + ".csv"));
  }
};

QTEST_MAIN(TestChartWindow)
#include "test_chart_window.moc"
