// The command line, the export mode of the program and the layout of the printed page.
#include <sys/stat.h>

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "viewer/app/background_load.h"
#include "viewer/app/chart_content.h"
#include "viewer/app/command_line.h"
#include "viewer/app/report_page.h"
#include "viewer/app/trend_plot.h"

using namespace qlx;

namespace {

// Tests the Trendix2 viewer at two levels. Some cases call its functions in process, for parsing
// arguments, loading a table, laying out the report page and drawing its chart; others start the
// built program through run() and judge its exit code, its error text and the files it wrote.
// Input, output and settings share one temporary directory, which is also the child's QLX_HOME, so
// whatever a case leaves there can be seen by the exports that follow.
constexpr const char* ALARM_FILE =
    "<LOGGER: $00AB12>\n"
    "Alarms,#1:10:30\n"
    "NO,TIME,Temp:degC\n"
    "1,t1,5\n2,t2,20\n3,t3,25\n";

struct Run {
  // The child's exit code, or a negative value when there is none: -1 if it did not finish in time
  // or never started, -2 if it crashed. A check for a code above 0 therefore accepts only a
  // deliberate refusal.
  int code;
  QString err;
};

}  // namespace

class TestViewerExport : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;

  // Replaces a file of the same name. The text is flushed and the file closed when f goes out of
  // scope, so it is complete by the time the caller passes the path to a child process.
  QString write(const QString& name, const QByteArray& text) {
    QString p = dir_.path() + "/" + name;
    QFile f(p);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return p;
  }
  Run run(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Makes the child look for its settings in the test directory, so the user's own configuration
    // cannot change colours or results.
    env.insert("QLX_HOME", dir_.path());
    env.remove("QT_QPA_PLATFORM");  // the export must not need it
    env.remove("DISPLAY");
    p.setProcessEnvironment(env);
    // The program is expected in the same directory as the test binary.
    p.start(QCoreApplication::applicationDirPath() + "/Trendix2", args);
    if (!p.waitForFinished(60000)) {
      p.kill();
      return {-1, "timeout"};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2,
            QString::fromLocal8Bit(p.readAllStandardError())};
  }
  static int count_color(const QImage& img, QRgb c) {
    int n = 0;
    // The mask drops the alpha byte, so pixels match on red, green and blue alone. The match is
    // exact, so blended edge pixels are not counted.
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF);
    return n;
  }

 private slots:
  void commandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("out");
    QTest::addColumn<int>("width");
    QTest::newRow("none") << QStringList{} << int(ViewerArgs::Ok) << ""
                          << "" << 1280;
    QTest::newRow("file") << QStringList{"a.csv"} << int(ViewerArgs::Ok) << "a.csv"
                          << "" << 1280;
    QTest::newRow("two files") << QStringList{"a", "b"} << int(ViewerArgs::Usage) << "a"
                               << "" << 1280;
    QTest::newRow("option") << QStringList{"-x"} << int(ViewerArgs::Usage) << ""
                            << "" << 1280;
    QTest::newRow("export") << QStringList{"a", "--export", "o.png"} << int(ViewerArgs::Ok) << "a"
                            << "o.png" << 1280;
    QTest::newRow("size") << QStringList{"a", "--export", "o.svg", "--size", "640x480"}
                          << int(ViewerArgs::Ok) << "a"
                          << "o.svg" << 640;
    // An export that was asked for but cannot be carried out is BadExport. Export-only options
    // without --export, and unknown options, are plain Usage errors.
    QTest::newRow("export, no file")
        << QStringList{"--export", "o.png"} << int(ViewerArgs::BadExport) << ""
        << "o.png" << 1280;
    QTest::newRow("export, no out")
        << QStringList{"a", "--export"} << int(ViewerArgs::BadExport) << "a"
        << "" << 1280;
    QTest::newRow("bad size") << QStringList{"a", "--export", "o.png", "--size", "0x5"}
                              << int(ViewerArgs::BadExport) << "a"
                              << "o.png" << 1280;
    QTest::newRow("size alone") << QStringList{"a", "--size", "640x480"} << int(ViewerArgs::Usage)
                                << "a"
                                << "" << 1280;
    QTest::newRow("chart options")
        << QStringList{"a", "--export", "o.png", "--time-axis", "--single-axis"}
        << int(ViewerArgs::Ok) << "a"
        << "o.png" << 1280;
    QTest::newRow("chart option without export")
        << QStringList{"a", "--time-axis"} << int(ViewerArgs::Usage) << "a"
        << "" << 1280;
    QTest::newRow("export, other option")
        << QStringList{"a", "--export", "o.png", "-v"} << int(ViewerArgs::Usage) << "a"
        << "o.png" << 1280;
  }
  void commandLine() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, file);
    QFETCH(QString, out);
    QFETCH(int, width);
    std::vector<std::string> v;
    for (const QString& a : args) v.push_back(a.toStdString());
    ViewerArgs a = parse_viewer_args(v);
    QCOMPARE(int(a.status), status);
    // A Usage row is compared by status only, so its other columns have no effect. A BadExport row
    // also checks file and out, but the width counts only for Ok.
    if (status == ViewerArgs::Usage) return;
    QCOMPARE(QString::fromStdString(a.file), file);
    QCOMPARE(QString::fromStdString(a.export_path), out);
    if (status == ViewerArgs::Ok) QCOMPARE(a.width, width);
  }

  // The export draws what the window would with the same choices: a three-day pause on the
  // time axis is a wide stretch with no line, and two units get an axis each.
  void exportTakesTheTimeAxisAndTheAxesPerUnit() {
    // Twenty hourly rows: 00:00 to 09:00 on 18 December, then the same hours on 21 December. The
    // two value columns carry different units, which gives --axes-per-unit something to separate.
    QByteArray text = "NO,TIME,T(degC),RH(%rH)\n";
    for (int i = 0; i < 10; ++i)
      text += QByteArray::number(i + 1) + ",202612180" + QByteArray::number(i) + "0000,20," +
              QByteArray::number(40 + i) + "\n";
    for (int i = 0; i < 10; ++i)
      text += QByteArray::number(i + 11) + ",202612210" + QByteArray::number(i) + "0000,21,50\n";
    QString csv = write("pause.csv", text);
    QString line_png = dir_.path() + "/lines.png", time_png = dir_.path() + "/times.png";
    QCOMPARE(run({csv, "--export", line_png, "--single-axis"}).code, 0);
    QCOMPARE(run({csv, "--export", time_png, "--time-axis", "--axes-per-unit"}).code, 0);
    // Red pixels per column: by line the red line runs through every column of the plot;
    // by time the pause leaves most columns without it.
    auto red_columns = [](const QImage& img) {
      // Counts columns, not pixels: the inner loop stops at the first red pixel. The limits are
      // loose so that smoothed edges of the line still pass as red.
      int n = 0;
      for (int x = 0; x < img.width(); ++x) {
        bool red = false;
        for (int y = 0; y < img.height() && !red; ++y) {
          QColor c(img.pixel(x, y));
          red = c.red() > 200 && c.green() < 90 && c.blue() < 90;
        }
        n += red;
      }
      return n;
    };
    int by_line = red_columns(QImage(line_png)), by_time = red_columns(QImage(time_png));
    // The time axis spans 81 hours, of which 63 are the pause. The line covers the other 18, about
    // 22% of the columns, and so stays below the third demanded here.
    QVERIFY2(by_time * 3 < by_line, qPrintable(QString("%1 %2").arg(by_time).arg(by_line)));
  }

  void exportDrawsTheChartWithoutADisplay() {
    QString csv = write("al.csv", ALARM_FILE);
    QString png = dir_.path() + "/out.png";
    Run r = run({csv, "--export", png});
    QCOMPARE(r.code, 0);
    QImage img(png);
    // This is the size used when --size is not given; the SVG below overrides it.
    QCOMPARE(img.size(), QSize(1280, 800));
    // The first series is red and its alarm band the pale mix of red and the white chart.
    QVERIFY(count_color(img, qRgb(255, 0, 0)) > 100);
    // The band is red laid over white at about one eighth: 255 - 32 = 223 for green and blue. The
    // high count demands a filled area, which a thin line could not reach.
    QVERIFY(count_color(img, qRgb(255, 223, 223)) > 10000);
    // No work file for an export.
    QVERIFY(!QFile::exists(dir_.path() + "/cswork.tmp"));

    QString svg = dir_.path() + "/out.svg";
    QCOMPARE(run({csv, "--export", svg, "--size", "640x480"}).code, 0);
    QFile s(svg);
    QVERIFY(s.open(QIODevice::ReadOnly));
    QByteArray text = s.readAll();
    QVERIFY(text.contains("<svg") && text.contains("width=\"640"));

    QString pdf = dir_.path() + "/out.pdf";
    QCOMPARE(run({csv, "--export", pdf}).code, 0);
    QFile p(pdf);
    QVERIFY(p.open(QIODevice::ReadOnly));
    // Four bytes are enough to tell a real PDF from another format written under that name.
    QVERIFY(p.read(4) == "%PDF");
  }

  // What the export draws: the series with their names and the points of each.
  void exportedChartHasEveryNamedSeries_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("points");
    // The first name is cut after 19 characters, and the empty Humidity field in row 2 leaves that
    // series with 2 points instead of 3.
    QTest::newRow("long header name")
        << QByteArray(
               "NO,TIME,Temperature_of_the_cellar,Humidity,Pressure\n"
               "1,t1,5,40,1000\n2,t2,6,41,1001\n3,t3,7,,1002\n")
        << QStringList{"Temperature_of_the_", "Humidity", "Pressure"} << QList<int>{3, 2, 3};
    // The event column must not become a series, and rows holding only an event add no points: T
    // has 20.5, 21 and 21.5, rH has 40 and 41. The literals are split after \xB0 because a
    // following C would be read as another hex digit.
    QTest::newRow("generic table") << QByteArray(
                                          "time,T (\xC2\xB0"
                                          "C),rH (%),event\n"
                                          ",,,<READOUT>\n"
                                          "2024-01-01T00:00:00Z,20.5,40,\n"
                                          "2024-01-01T00:01:00Z,21,41,\n"
                                          "2024-01-01T00:02:00Z,,,\"<MSG:'a, b'>\"\n"
                                          "2024-01-01T00:03:00Z,21.5,,\n")
                                   << QStringList{"T (\u00B0C)", "rH (%)"} << QList<int>{3, 2};
    // The names are single-byte text, not UTF-8, and must still come out as the right letters.
    // Fields are split at semicolons, so the comma in 1,5 is a decimal comma and each series gets
    // one point.
    QTest::newRow("8-bit names") << QByteArray("NO;TIME;Au\xDF" "en(\xB0" "C);b\n1;t;1,5;2\n")
                                 << QStringList{"Au\u00DF" "en(\u00B0" "C)", "b"} << QList<int>{1, 1};
    // A character above 127 ends its field, not its line.
    QTest::newRow("unit inside a field") << QByteArray(
                                                "NO,TIME,a,b\n1,t,21.5\xB0"
                                                "C,7\n2,t,22\xB0"
                                                "C,8\n")
                                         << QStringList{"a", "b"} << QList<int>{2, 2};
  }
  void exportedChartHasEveryNamedSeries() {
    QFETCH(QByteArray, text);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, points);
    QString csv = write("table.csv", text);
    // Loads and shows the table in this process, because names and points cannot be read back from
    // an image. The child's export of the same file is checked at the end.
    LoadOutcome out = load_here(csv.toStdString(), std::string());
    QCOMPARE(out.result.code, int(CSV_OK));
    TrendPlot plot;
    show_loaded(plot, std::move(out.data), out.result, ViewerSettings(), true);
    QCOMPARE(plot.series_count(), names.size());
    for (int i = 0; i < names.size(); ++i) {
      QCOMPARE(plot.series(i)->name(), names[i]);
      int n = 0;
      // A missing value may be stored as a NaN point that leaves a gap in the line, so only real
      // numbers are counted.
      for (auto it = plot.series(i)->data()->begin(); it != plot.series(i)->data()->end(); ++it)
        n += !std::isnan(it->value);
      QCOMPARE(n, points[i]);
    }
    QCOMPARE(run({csv, "--export", dir_.path() + "/table.png"}).code, 0);
  }

  void exportUsesTheStoredColours() {
    QFile ini(dir_.path() + "/Trendix.ini");
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("-1\n-1\n16711680\n");  // position 2, the first channel: blue (0x00BBGGRR)
    // Three lines are already written, so the 253 added here bring the colour list to 256 entries.
    for (int i = 3; i < 256; ++i) ini.write("-1\n");
    ini.write("\n0\n");
    ini.close();
    QString png = dir_.path() + "/blue.png";
    QCOMPARE(run({write("al.csv", ALARM_FILE), "--export", png}).code, 0);
    QImage img(png);
    QVERIFY(count_color(img, qRgb(0, 0, 255)) > 100);
    // No pure red may remain, which shows that the stored colour replaced the default one and was
    // not merely drawn beside it.
    QCOMPARE(count_color(img, qRgb(255, 0, 0)), 0);
    // The directory is shared, so exports run later would otherwise pick up these colours.
    QFile::remove(dir_.path() + "/Trendix.ini");
  }

  void exportErrorsGoToStderr_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QString csv = write("ok.csv", ALARM_FILE);
    QString missing = dir_.path() + "/missing.csv";
    QTest::newRow("missing file") << QStringList{missing, "--export", dir_.path() + "/a.png"}
                                  << "Can't open File '" + missing + "'";
    QTest::newRow("empty file") << QStringList{write("e.csv", ""), "--export",
                                               dir_.path() + "/b.png"}
                                << "Sourcefile is empty";
    QTest::newRow("format") << QStringList{csv, "--export", dir_.path() + "/c.bmp"}
                            << "Unknown export format";
    // The directories no/dir do not exist, so the failure comes from writing the output and not
    // from reading the input.
    QTest::newRow("unwritable") << QStringList{csv, "--export", dir_.path() + "/no/dir/d.png"}
                                << "Can't write File";
    QTest::newRow("bad size") << QStringList{csv, "--export", dir_.path() + "/e.png", "--size",
                                             "big"}
                              << "bad --size";
    QTest::newRow("other option") << QStringList{csv, "--export", dir_.path() + "/f.png", "-q"}
                                  << "Illegal Option";
    // Nothing to draw is no chart: files of unreadable lines, and what is no plain file
    // (read without end or never) are refused.
    QTest::newRow("only long lines")
        << QStringList{write("long.csv", QByteArray(5000, 'x') + "\n" + QByteArray(2000, 'y')),
                       "--export", dir_.path() + "/g.png"}
        << "could be read";
    QString fifo = dir_.path() + "/fifo.csv";
    // Nothing ever opens the writing end, so a program that simply opened this for reading would
    // hang until run() killed it.
    mkfifo(fifo.toLocal8Bit().constData(), 0644);
    QTest::newRow("fifo") << QStringList{fifo, "--export", dir_.path() + "/h.png"}
                          << "is no regular file";
    QTest::newRow("device") << QStringList{"/dev/zero", "--export", dir_.path() + "/i.png"}
                            << "is no regular file";
  }
  void exportErrorsGoToStderr() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    Run r = run(args);
    // Above 0 and not just nonzero, since run() reports a crash or a timeout as a negative code.
    QVERIFY2(r.code > 0, qPrintable(r.err));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
  }

  void reportPageLayout() {
    const double W = 1000, H = 1400;
    const ReportMetrics m{20, 230, 40};  // line height 26, character width 10
    ReportInput in;
    in.printer_name = "PDF file";
    in.local_time = "Fri Dec 18 12:00:00 2026";
    // The minimum 5 lies below the low limit 10 while the maximum 25 stays under the high limit
    // 30, so exactly one of the two limits is violated.
    ChannelStats a;
    a.name = "Temp:degC";
    a.visible = true;
    a.count = 3;
    a.min = 5;
    a.max = 25;
    a.alarm_defined = true;
    a.alarm_low = 10;
    a.alarm_high = 30;
    ChannelStats empty;
    empty.name = "Empty";
    empty.visible = false;
    in.channels = {a, empty};

    ReportLayout quiet = report_layout(in, W, H, m);
    QCOMPARE(quiet.texts[0].text, QString("Generator: 'Trendix2-csv V1.00'  -  Printer: 'PDF file' "
                                          "- Local Time: Fri Dec 18 12:00:00 2026"));
    QCOMPARE(quiet.texts[1].text, QString("Original Data: '(noname)'"));
    // No alarm line: the chart starts two lines below the top and the table right below it.
    QCOMPARE(quiet.chart, QRectF(100, W / 30 + 52, 800, (71 * W - 142 * 100) / 100));
    QCOMPARE(quiet.texts[2].text, QString("Channel"));
    QVERIFY(quiet.texts[2].bold && quiet.texts[2].underline);
    QVERIFY(quiet.texts[2].y > quiet.chart.bottom() &&
            quiet.texts[2].y < quiet.chart.bottom() + 40);
    // Columns are placed in character widths from the left margin: 20 characters of 10 give x =
    // 300, and 40 give x = 500.
    QCOMPARE(quiet.texts[3].x, 100 + 20 * 10.0);
    QCOMPARE(quiet.texts[4].x, 100 + 40 * 10.0);

    // The first row: name, min, max, alarm low in red (the minimum is below it), alarm high
    // in black, and "Alarm" at 100 character widths; the empty column prints only its name.
    QStringList row;
    // Texts 0 and 1 are the page head and 2 to 4 the column titles, so the rows start at 5. The
    // indexes used below depend on this order.
    for (size_t i = 5; i < quiet.texts.size(); ++i) row << quiet.texts[i].text;
    QCOMPARE(row, QStringList({"Temp:degC", "5", "25", "10", "30", "Alarm", "Empty"}));
    QCOMPARE(quiet.texts[8].color, QColor(Qt::red));
    QCOMPARE(quiet.texts[9].color, QColor(Qt::black));
    QCOMPARE(quiet.texts[10].x, 100 + 100 * 10.0);
    QVERIFY(!quiet.texts[5].italic);
    // The last text is the name of the empty channel, which is not visible; hidden channels are
    // set in italics and visible ones upright.
    QVERIFY(quiet.texts.back().italic);
    // A name is shortened to end before the Minimum column, whatever its letters' widths.
    QVERIFY(quiet.texts[5].max_width > 0 &&
            quiet.texts[5].x + quiet.texts[5].max_width < quiet.texts[6].x);

    in.channels_in_alarm = 2;
    in.file_path = "/d/a.csv";
    ReportLayout loud = report_layout(in, W, H, m);
    QCOMPARE(loud.texts[1].text, QString("Original Data: '/d/a.csv'"));
    // The alarm line takes index 2, where the quiet page had its first column title, and pushes
    // the chart down.
    QCOMPARE(loud.texts[2].text, QString("*** ALARM (2 Channels) ***"));
    QCOMPARE(loud.texts[2].point_size, 20);
    QVERIFY(loud.texts[2].right_aligned);
    // For a right-aligned text x is the right edge, here the page width less the margin of 100.
    QCOMPARE(loud.texts[2].x, 900.0);
    QVERIFY(loud.chart.top() > quiet.chart.top());
    in.channels_in_alarm = 1;
    QCOMPARE(report_layout(in, W, H, m).texts[2].text, QString("*** ALARM (1 Channel) ***"));

    // Rows stop at the end of the page.
    in.channels.assign(200, a);
    ReportLayout full = report_layout(in, W, H, m);
    for (const ReportText& t : full.texts) QVERIFY(t.y <= H);
    // A full row of this channel makes six texts, so 200 rows would give about 1200. Staying under
    // 200 shows that the rows were cut off and not squeezed together.
    QVERIFY(full.texts.size() < 200);
  }

  // The printer's page has 600 or 1200 dpi; the chart on it must look as on the screen,
  // its texts included, not only its lines.
  void reportChartLooksTheSameAtAnyResolution() {
    TrendPlot plot;
    plot.resize(640, 480);
    plot.ensure_series(1);
    plot.set_title("Logger: #00AB12");
    QVector<QCPGraphData> points;
    for (int i = 1; i <= 50; ++i) points.append(QCPGraphData(i, 20 + (i % 7)));
    plot.series(0)->data()->set(points);
    plot.set_series_visible(0, true);
    // Comes after the points are set and the series is visible, so that the axes are fitted to
    // this data.
    plot.zoom_reset();
    // Both pages have the same 800 x 600 pixels and differ only in the resolution they claim.
    // Fonts sized in points follow that resolution, so without compensation the text at 1200 dpi
    // would be 12.5 times as large as at 96.
    auto page = [&](double dpi) {
      QImage img(800, 600, QImage::Format_RGB32);
      img.fill(Qt::white);
      img.setDotsPerMeterX(qRound(dpi / 0.0254));
      img.setDotsPerMeterY(qRound(dpi / 0.0254));
      QPainter p(&img);
      draw_report_chart(p, plot, QRectF(0, 0, 800, 600));
      return img;
    };
    QImage screen = page(96), print = page(1200);
    int differing = 0;
    for (int y = 0; y < screen.height(); ++y)
      for (int x = 0; x < screen.width(); ++x) differing += screen.pixel(x, y) != print.pixel(x, y);
    // One percent of 480000 pixels lets up to 4799 differ, which leaves room for small rounding
    // differences but not for text of another size.
    QVERIFY2(differing < screen.width() * screen.height() / 100,
             qPrintable(QString("%1 pixels differ").arg(differing)));
  }

  void classicTimeText() {
    QString t = classic_time_text();
    // "Fri Dec 18 12:00:00 2026" has 24 characters. The length stays fixed because a one-digit day
    // is padded with a space, which the pattern allows for.
    QCOMPARE(t.size(), 24);
    QVERIFY(
        QRegularExpression("^[A-Z][a-z]{2} [A-Z][a-z]{2} [ 123]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}$")
            .match(t)
            .hasMatch());
  }
};

QTEST_MAIN(TestViewerExport)
#include "test_viewer_export.moc"
