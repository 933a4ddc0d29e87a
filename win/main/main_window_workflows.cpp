// The main window's device buttons: each runs its workflow with this window as the host.
#include <QFileDialog>

#include "common/core/config.h"
#include "ui_main_window.h"
#include "win/main/main_window.h"
#include "win/sensors/two_wire_scan_form.h"
#include "workflows/camera.h"
#include "workflows/clear_logger.h"
#include "workflows/identify.h"
#include "workflows/measure.h"
#include "workflows/readout.h"
#include "workflows/readout_file.h"
#include "workflows/synchronise.h"

namespace qlx {

// Ties the window's twelve device buttons to their slots and gives most slots a one-line body that
// hands this window to a workflow function as its host. A click passes through one shared lambda
// that tests in_workflow_, sets it, runs the slot and clears it, so a running slot locks out the
// other buttons as well as its own. Two slots do a little more: the saved-data one asks for a file
// first, and the last test button opens a tool window.
void TFormShell::connect_workflow_buttons() {
  auto on = [this](QPushButton* b, void (TFormShell::*slot)()) {
    connect(b, &QPushButton::clicked, this, [this, slot] {
      // A workflow pauses with the window's events flowing; a second click meanwhile must
      // not start another one on top of it.
      if (in_workflow_) return;
      in_workflow_ = true;
      (this->*slot)();
      in_workflow_ = false;
    });
  };
  on(ui->Identify, &TFormShell::IdentifyClick);
  on(ui->Upload, &TFormShell::UploadClick);
  on(ui->Measure, &TFormShell::MeasureClick);
  on(ui->Synchronise, &TFormShell::SynchroniseClick);
  on(ui->NewMeasure, &TFormShell::NewMeasureClick);
  on(ui->CamBtn, &TFormShell::CamBtnClick);
  on(ui->SavedData, &TFormShell::SavedDataClick);
  on(ui->Parameters, &TFormShell::ParametersClick);
  on(ui->Coefficients, &TFormShell::CoefficientsClick);
  on(ui->TestButA, &TFormShell::TestButAClick);
  on(ui->TestButB, &TFormShell::TestButBClick);
  on(ui->TestButC, &TFormShell::TestButCClick);
}

void TFormShell::IdentifyClick() {
  identify_device(*this);
}

void TFormShell::UploadClick() {
  upload_device(*this);
}

void TFormShell::MeasureClick() {
  measure_device(*this);
}

void TFormShell::SynchroniseClick() {
  synchronise_device(*this);
}

void TFormShell::NewMeasureClick() {
  clear_logger(*this);
}

void TFormShell::CamBtnClick() {
  take_picture(*this);
}

void TFormShell::SavedDataClick() {
  // The folder is read from the configuration at each click, so a changed data_dir counts from the
  // next opening on.
  OpenData->setDirectory(QString::fromStdString(config().data_dir));
  if (OpenData->exec() != QDialog::Accepted || OpenData->selectedFiles().isEmpty()) return;
  // Only the first file is shown, even if the dialog returns several.
  show_saved_data(*this, OpenData->selectedFiles().first().toStdString());
}

void TFormShell::TestButAClick() {
  fetch_last_picture(*this);
}

void TFormShell::TestButBClick() {
  quick_picture(*this);
}

void TFormShell::TestButCClick() {
  if (windows_.W2Scan) windows_.W2Scan->show_tool();
}

}  // namespace qlx
