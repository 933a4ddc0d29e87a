/*
 * Sets the application's names and wraps event delivery, so an exception from a handler ends in an
 * error box and the event counts as not handled.
 */
#include "win/main/shell_application.h"

#include <QMessageBox>
#include <exception>

#include "common/core/program_side.h"
#include "workflows/shell_state.h"

namespace qlx {

ShellApplication::ShellApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(SHELL_APP_TITLE);
  setDesktopFileName(SHELL_PROGRAM);
}

bool ShellApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const ProcessExit&) {
    // Must stay ahead of the catch-all below, which would turn a requested exit into an error box.
    throw;
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, SHELL_APP_TITLE, QString::fromLocal8Bit(e.what()));
  } catch (...) {
    QMessageBox::critical(nullptr, SHELL_APP_TITLE, "Unknown exception");
  }
  return false;
}

}  // namespace qlx
