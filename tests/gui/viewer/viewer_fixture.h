#pragma once
// A viewer window in a temporary home, with the boxes answered by a script and the platform
// dialogs replaced, for the GUI tests.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "qtside/qt_program_side.h"
#include "viewer/app/chart_window.h"

namespace qlx::testing {

struct ViewerFixture {
  QTemporaryDir home;
  QtProgramSide side;
  BoxScript script;
  std::unique_ptr<ChartWindow> window;
  QColor next_color;  // what the colour dialog answers (invalid: cancel)
  QString next_pdf;   // where a PDF print goes (empty: cancel)
  int forms_run = 0;

  ViewerFixture() {
    side.set_script(&script);
    open_window();
  }
  ~ViewerFixture() { window.reset(); }

  void open_window() {
    window = std::make_unique<ChartWindow>(dir().toStdString(), (dir() + "/data").toStdString());
    ViewerDialogs& d = window->dialogs();
    d.pick_color = [this](const QColor&, const QString&) { return next_color; };
    d.open_file = [](const QString&) { return QString(); };
    d.printer_setup = [](QPrinter&) { return false; };
    d.pdf_path = [this](const QString&) { return next_pdf; };
    d.run_form = [this](QDialog&) { ++forms_run; };
  }

  QString dir() const { return home.path(); }
  QString write(const QString& name, const QByteArray& text) const {
    QString p = dir() + "/" + name;
    QFile f(p);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return p;
  }
  // The boxes seen so far, as "level|caption|text".
  QStringList boxes() const {
    QStringList out;
    for (const auto& b : script.shown())
      out << QString("%1|%2|%3")
                 .arg(int(b.level))
                 .arg(QString::fromStdString(b.caption), QString::fromStdString(b.text));
    return out;
  }
};

}  // namespace qlx::testing
