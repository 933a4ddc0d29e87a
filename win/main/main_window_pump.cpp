// The main window's report pump: the 500 ms tick, the link lamp and the button states.
#include <QApplication>
#include <QLabel>

#include "common/core/config.h"
#include "ui_main_window.h"
#include "win/main/main_window.h"
#include "win/service/terminal_form.h"

namespace qlx {

// Link changes and waiting reports are handled on each tick, even during a workflow, while polling
// and rebuilding the list need a free window, a link and at least one dongle.
void TFormShell::MainTimerTimer() {
  ++tick_count_;
  // Workflows may change the current device; the driver's copy follows here too.
  drv_.set_selected_serial(st_.current_serial);
  ui->LiveImage->setVisible(tick_count_ & 1);
  int ls = drv_.link_status();
  if (ls != shown_link_status_) {
    shown_link_status_ = ls;
    ShellStatusBarDrawPanel();
    int dongles = drv_.dongle_count();
    if (dongles != drv_.interfaces_shown()) {
      drv_.set_interfaces_shown(dongles);
      set_radio_controls(dongles != 0);
    }
  }
  std::string line;
  while (drv_.next_report(line)) {
    if (!line.empty() && line[0] == '#')
      history_add(line.substr(1));
    else
      terminal_add(line);
  }
  // Counts down during a workflow too and then rests at 0, so an overdue poll goes out on the
  // first free tick whose link status is not 1. A start of 12 means 12 ticks of 500 ms, so at
  // least about 6 seconds between polls.
  int countdown = drv_.poll_countdown();
  if (countdown != 0) drv_.set_poll_countdown(--countdown);
  if (st_.workflow_busy || !(drv_.link_kind() & SHELL_LINK_ANY) || drv_.dongle_count() == 0) {
    return;
  }
  if (countdown == 0 && drv_.link_status() != 1) {
    drv_.set_poll_countdown(12);
    // Cleared before the command is sent, so that a mark left from the previous list is not taken
    // for the answer.
    drv_.set_list_complete(false);
    drv_.set_list_changed(0);
    drv_.command("h");
  }
  if (drv_.list_complete()) {
    rebuild_device_list();
    drv_.set_list_complete(false);
  }
  if (drv_.camera_interface() > 0 && !ui->CamBtn->isEnabled()) ui->CamBtn->setEnabled(true);
}

void TFormShell::set_radio_controls(bool dongles) {
  if (dongles) {
    ui->ScanBut->setEnabled(true);
    bool all = config().broadcast_flag != 0;
    ui->BroadcastCheck->setChecked(all);
    set_net_edit_readonly(all);
    ui->BroadcastCheck->setEnabled(true);
  } else {
    ui->ScanBut->setEnabled(false);
    ui->BroadcastCheck->setEnabled(false);
    set_net_edit_readonly(true);
    // Disables the workflow buttons but keeps current_serial, so that the device can be selected
    // again when it reappears.
    st_.device_state = 0;
    Enabler();
  }
}

void TFormShell::set_net_edit_readonly(bool ro) {
  ui->NetworkEdit->setReadOnly(ro);
  QPalette p = ui->NetworkEdit->palette();
  QPalette base = QApplication::palette(ui->NetworkEdit);
  p.setColor(QPalette::Base, ro ? base.color(QPalette::Window) : base.color(QPalette::Base));
  ui->NetworkEdit->setPalette(p);
}

void TFormShell::ShellStatusBarDrawPanel() {
  const QPixmap& lamp = shown_link_status_ == 1   ? RedLed
                        : shown_link_status_ == 0 ? GreenLed
                                                  : YellowLed;
  lamp_panel_->setPixmap(lamp);
  lamp_panel_->setToolTip(shown_link_status_ == 1   ? "Interface busy"
                          : shown_link_status_ == 0 ? "Interface idle"
                                                    : "No interface");
}

// device_state 0 disables every button handled here, 1 (selected) enables Identify, and 2 or more
// (identified) enables the rest as well.
void TFormShell::Enabler() {
  bool any = st_.device_state > 0;
  bool identified = st_.device_state > 1;
  ui->Identify->setEnabled(any);
  for (QWidget* w : {ui->Measure, ui->Synchronise, ui->Upload, ui->NewMeasure, ui->Parameters,
                     ui->Coefficients}) {
    w->setEnabled(identified);
  }
}

}  // namespace qlx
