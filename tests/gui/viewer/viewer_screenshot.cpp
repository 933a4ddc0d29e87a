// Takes a picture of the viewer window with a file loaded, from the X server's screen (run it
// under xvfb-run): viewer_screenshot FILE OUT.png
#include <QApplication>
#include <QListWidget>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include "qtside/qt_program_side.h"
#include "viewer/app/chart_window.h"
#include "viewer/app/trend_plot.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  QApplication app(argc, argv);
  qlx::QtProgramSide side;
  qlx::BoxScript script;  // no box may stop the picture
  side.set_script(&script);
  QTemporaryDir home;
  qlx::ChartWindow w(home.path().toStdString(), home.path().toStdString());
  w.resize(1280, 860);
  w.move(0, 0);
  w.show();
  w.view_load(QString::fromLocal8Bit(argv[1]));
  w.channel_list()->item(1)->setCheckState(Qt::Checked);  // show the events too
  w.ChartClick(w.chart()->xAxis->range().center());
  QTimer::singleShot(1500, [&] {
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1280, 860);
    app.exit(shot.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1);
  });
  return app.exec();
}
