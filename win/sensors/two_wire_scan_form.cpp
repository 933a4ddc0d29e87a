/*
 * Runs the 2-wire scan dialog, modal through run() or beside the other windows through
 * show_tool(). ScanClick() starts the runner, whose finished signal brings the results to
 * scan_finished(); that fills sensors_ and enables Apply and Export. ApplyClick() then puts the
 * sensors into the node set by open_on().
 */
#include "win/sensors/two_wire_scan_form.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "common/core/config.h"
#include "common/core/log.h"
#include "ui_two_wire_scan_form.h"
#include "win/sensors/scan_runner.h"
#include "workflows/workflow_host.h"

namespace qlx {

TW2Scan::TW2Scan(WorkflowHost& host, QWidget* parent)
    : QDialog(parent),
      ui(new Ui::TW2Scan),
      host_(host),
      runner_(new ScanRunner(host, this)),
      list_(host, true) {
  ui->setupUi(this);
  list_.set_widget(ui->SensorList);
  connect(ui->ScanBtn, &QPushButton::clicked, this, &TW2Scan::ScanClick);
  connect(ui->ApplyBtn, &QPushButton::clicked, this, &TW2Scan::ApplyClick);
  connect(ui->ExportBtn, &QPushButton::clicked, this, &TW2Scan::ExportClick);
  connect(ui->CancelBtn, &QPushButton::clicked, this, &TW2Scan::CancelClick);
  connect(runner_, &ScanRunner::finished, this, &TW2Scan::scan_finished);
}

TW2Scan::~TW2Scan() {
  // The runner is a child object and is destroyed after ui. Its destructor blocks its signals
  // before it ends a scan, so scan_finished() does not touch the deleted widgets.
  delete ui;
}

// Drops the sensors and lines of an earlier opening, so that a scan made for one node is not
// applied to another.
void TW2Scan::open_on(DNode& node) {
  node_ = &node;
  result_ = 0;
  sensors_.clear();
  list_.clear();
  set_idle_buttons(false);
  ui->ScanBtn->setFocus();
}

int TW2Scan::run(DNode& node) {
  setModal(true);
  open_on(node);
  exec();
  node_ = nullptr;
  return result_;
}

void TW2Scan::show_tool() {
  setModal(false);
  open_on(par_state().d_node);
  show();
  raise();
}

void TW2Scan::set_idle_buttons(bool results) {
  ui->ScanBtn->setEnabled(true);
  ui->SimpleCheck->setEnabled(true);
  ui->ApplyBtn->setEnabled(results);
  ui->ExportBtn->setEnabled(results);
  ui->CancelBtn->setText("&Cancel");
}

void TW2Scan::ScanClick() {
  if (runner_->running()) return;
  sensors_.clear();
  list_.begin("Scanning W2 Sensors...");
  ui->ScanBtn->setEnabled(false);
  ui->SimpleCheck->setEnabled(false);
  ui->ApplyBtn->setEnabled(false);
  ui->ExportBtn->setEnabled(false);
  const char* cmd = ui->SimpleCheck->isChecked() ? SCAN_CMD_W2_SIMPLE : SCAN_CMD_W2;
  // A failed start emits no finished signal, so the buttons have to be restored here.
  if (!runner_->start(cmd, W2_QUIET_MS, W2_WAIT_LIMIT_MS)) {
    list_.no_reply();
    set_idle_buttons(false);
    return;
  }
  // While the scan runs, the button stops it.
  ui->CancelBtn->setText("&Stop");
}

void TW2Scan::scan_finished(const BusScanResults& r, bool cancelled) {
  set_idle_buttons(false);
  if (!list_.ended(r, cancelled)) {
    // The list with its error line can still go on file.
    if (!cancelled && r.state == -1) ui->ExportBtn->setEnabled(true);
    return;
  }
  sensors_ = r.w2;
  // Keeps at most w2_total entries: of 5 sensors with a total of 3 the first 3 stay, and a
  // negative total leaves none. The cut comes before show(), which sorts and would change which
  // entries are last.
  if (int(sensors_.size()) > r.w2_total) sensors_.resize(size_t(std::max(0, r.w2_total)));
  list_.show(sensors_);
  if (int silent = scan_no_reply_count(sensors_)) {
    host_.beep(Beep::Stop);
    // Added to the list box only; the lines for the export were fixed in show().
    list_.add("WARNING: 'Incomplete Data from " + std::to_string(silent) + " Sensors'");
  }
  set_idle_buttons(true);
}

void TW2Scan::ApplyClick() {
  if (!node_ || runner_->running()) return;
  std::string error;
  if (w2_apply(*node_, sensors_, error) != 0) {
    message_box(3, "%s", error.c_str());
    return;
  }
  result_ = 1;
  accept();
}

void TW2Scan::ExportClick() {
  if (node_) list_.export_to_file(SCAN_W2, *node_, true);
}

void TW2Scan::CancelClick() {
  if (runner_->running())
    runner_->cancel();
  else
    reject();
}

// Leaving while a scan runs stops it first, so the driver goes back to listing devices.
void TW2Scan::reject() {
  // cancel() emits finished directly, so scan_finished() has run before the dialog closes.
  if (runner_->running()) runner_->cancel();
  QDialog::reject();
}

}  // namespace qlx
