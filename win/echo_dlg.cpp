/*
 * Creates the dialog's widgets through a generated form it owns.
 */
#include "win/echo_dlg.h"

#include "ui_echo_dlg.h"

namespace qlx {

TEchoDlg::TEchoDlg(QWidget* parent) : QDialog(parent), ui(new Ui::TEchoDlg) {
  ui->setupUi(this);
}

TEchoDlg::~TEchoDlg() {
  delete ui;
}

}  // namespace qlx
