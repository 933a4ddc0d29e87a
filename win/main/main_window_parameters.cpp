// The main window around the parameter dialog: "Parameters..." and the net that follows.
#include <cstdio>

#include "ui_main_window.h"
#include "win/main/main_window.h"
#include "win/parameters/parameter_form.h"
#include "workflows/param_transfer.h"

namespace qlx {

void TFormShell::ParametersClick() {
  parameters_edit(*this, true);
  Enabler();
}

int TFormShell::edit_parameters(DNode& node, RemoteFlags& rf) {
  // Without a dialog 0 is returned, and node and rf stay untouched.
  if (!windows_.ParameterForm) return 0;
  return windows_.ParameterForm->run(node, rf);
}

void TFormShell::follow_net(int net) {
  ui->BroadcastCheck->setChecked(false);
  // setChecked emits no clicked signal, so the handler is called by hand.
  BroadcastCheckClick();
  char text[8];
  std::snprintf(text, sizeof text, "%02X", net & 0xFF);
  // A changed text runs NetworkEditChange, which puts the net into the settings.
  ui->NetworkEdit->setText(text);
  char title[48];
  std::snprintf(title, sizeof title, "Current Device: %02X:#%06X", net & 0xFF,
                unsigned(st_.current_serial) & 0xFFFFFFu);
  ui->HistoryFrame->setTitle(title);
}

}  // namespace qlx
