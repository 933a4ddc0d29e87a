#pragma once
// The shell's application object: an exception that reaches the event loop is shown in an
// error box and the loop goes on.
#include <QApplication>

namespace qlx {

class ShellApplication : public QApplication {
 public:
  ShellApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace qlx
