// A picture of the parameter dialog for the README, taken on the simulator: the shell
// identifies "Office Climate" and opens "Parameters...".
//   xvfb-run -s "-screen 0 1600x900x24" parameter_form_screen DIALOG.png
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cstdio>

#include "tests/gui/shell/shell_fixture.h"
#include "win/parameters/parameter_form.h"

using namespace qlx;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: parameter_form_screen DIALOG.png\n");
    return 2;
  }
  QApplication app(argc, argv);
  test::SimShell s({.time_scale = "0.1"});
  s.open(false);
  TFormShell& form = *s.form;
  auto* list = form.findChild<QListWidget*>("LoggerList");
  (void)s.wait_for([&] { return list->count() >= 5; });
  if (list->count() == 0) return 1;
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(0)).center());
  form.findChild<QPushButton*>("Identify")->click();
  bool ok = false;
  TParameterForm* dialog = form.windows().ParameterForm;
  QTimer::singleShot(500, [&] {
    ok = dialog->grab().save(argv[1]);
    dialog->reject();
  });
  form.findChild<QPushButton*>("Parameters")->click();
  form.close();
  return ok ? 0 : 1;
}
