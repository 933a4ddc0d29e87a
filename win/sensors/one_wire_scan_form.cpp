#include "win/sensors/one_wire_scan_form.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "common/core/log.h"
#include "common/formats/number_text.h"
#include "ui_one_wire_scan_form.h"
#include "win/sensors/scan_runner.h"
#include "workflows/workflow_host.h"

namespace qlx {

namespace {
// The list: a heading, an empty line and the count above the sensors.
constexpr int FIRST_SENSOR_LINE = 3;
// The device takes about a second to store a position before it scans again.
constexpr uint64_t POSITION_WAIT_MS = 1000;
}  // namespace

TDsScan::TDsScan(WorkflowHost& host, QWidget* parent)
    : QDialog(parent),
      ui(new Ui::TDsScan),
      host_(host),
      runner_(new ScanRunner(host, this)),
      list_(host, false) {
  ui->setupUi(this);
  list_.set_widget(ui->SensorList);
  setModal(true);
  connect(ui->ScanBtn, &QPushButton::clicked, this, &TDsScan::RescanClick);
  connect(ui->ApplyBtn, &QPushButton::clicked, this, &TDsScan::ApplyClick);
  connect(ui->ExportBtn, &QPushButton::clicked, this, &TDsScan::ExportClick);
  connect(ui->CancelBtn, &QPushButton::clicked, this, &TDsScan::CancelClick);
  connect(ui->ChangePosBtn, &QPushButton::clicked, this, &TDsScan::ChangePosClick);
  connect(ui->PosEdit, &QLineEdit::returnPressed, this, &TDsScan::ChangePosClick);
  connect(ui->SensorList, &QListWidget::currentRowChanged, this, &TDsScan::SensorListClick);
  connect(runner_, &ScanRunner::finished, this, &TDsScan::scan_finished);
}

TDsScan::~TDsScan() {
  delete ui;
}

int TDsScan::run(DNode& node) {
  node_ = &node;
  result_ = 0;
  opening_scan_ = true;
  QTimer::singleShot(0, this, &TDsScan::RescanClick);
  exec();
  node_ = nullptr;
  return result_;
}

void TDsScan::set_idle_buttons(bool results) {
  ui->ScanBtn->setEnabled(true);
  ui->ApplyBtn->setEnabled(results);
  ui->ExportBtn->setEnabled(results);
  ui->CancelBtn->setText("&Cancel");
}

void TDsScan::RescanClick() {
  if (runner_->running()) return;
  sensors_.clear();
  selected_ = -1;
  list_.begin("Scanning DS Sensors...");
  for (QWidget* w : {static_cast<QWidget*>(ui->ScanBtn), static_cast<QWidget*>(ui->ApplyBtn),
                     static_cast<QWidget*>(ui->ExportBtn), static_cast<QWidget*>(ui->ChangePosBtn)})
    w->setEnabled(false);
  ui->PosEdit->clear();
  ui->PosEdit->setReadOnly(true);
  ui->ChangeLabel->clear();
  changing_pos_ = false;
  if (!runner_->start(SCAN_CMD_DS, 0, DS_WAIT_LIMIT_MS)) {
    list_.no_reply();
    set_idle_buttons(false);
    if (opening_scan_) export_on_apply_ = false;
    opening_scan_ = false;
    return;
  }
  ui->CancelBtn->setText("&Stop");
}

void TDsScan::scan_finished(const BusScanResults& r, bool cancelled) {
  if (changing_pos_) {
    // The position is stored; the list shows it after the next scan.
    changing_pos_ = false;
    export_on_apply_ = true;
    if (cancelled) {
      set_idle_buttons(!sensors_.empty());
      return;
    }
    RescanClick();
    return;
  }
  set_idle_buttons(false);
  if (opening_scan_) export_on_apply_ = false;
  opening_scan_ = false;
  if (!list_.ended(r, cancelled)) return;
  sensors_ = r.ds;
  list_.show(sensors_);
  set_idle_buttons(true);
}

// Only the lines of sensors select one; the heading lines above them do nothing.
void TDsScan::SensorListClick(int row) {
  if (!ui->ApplyBtn->isEnabled() || runner_->running()) return;
  int i = row - FIRST_SENSOR_LINE;
  if (i < 0 || i >= int(sensors_.size())) return;
  selected_ = i;
  ui->ChangeLabel->setText(QString("#%1:").arg(i));
  int pos = sensors_[size_t(i)].position;
  ui->PosEdit->setText(pos == SCAN_POS_NN ? QString() : QString::number(pos));
  ui->PosEdit->setReadOnly(false);
  ui->ChangePosBtn->setEnabled(true);
}

void TDsScan::ChangePosClick() {
  if (!ui->ChangePosBtn->isEnabled() || selected_ < 0 || selected_ >= int(sensors_.size()) ||
      runner_->running())
    return;
  int64_t pos = 0;
  if (!integer_from_text(ui->PosEdit->text().toStdString(), 10, pos) || pos < -32768 ||
      pos > 32767) {
    message_box(3, "New Pos. must be in the range\n-32768..+32767, or -1 for '(nn)'.");
    ui->PosEdit->setFocus();
    return;
  }
  int number = sensors_[size_t(selected_)].number;
  changing_pos_ = true;
  if (!runner_->start(ds_position_command(number, int(pos)), 0, POSITION_WAIT_MS)) {
    // The logger may have taken it all the same: the list on file and on screen show
    // what it holds now.
    changing_pos_ = false;
    message_box(3, "Pos. Change Error");
    export_on_apply_ = true;
    RescanClick();
    return;
  }
  for (QWidget* w : {static_cast<QWidget*>(ui->ScanBtn), static_cast<QWidget*>(ui->ApplyBtn),
                     static_cast<QWidget*>(ui->ExportBtn), static_cast<QWidget*>(ui->ChangePosBtn)})
    w->setEnabled(false);
}

bool TDsScan::export_file(bool open_it) {
  if (!list_.export_to_file(SCAN_DS, *node_, open_it)) return false;
  export_on_apply_ = false;
  return true;
}

void TDsScan::ApplyClick() {
  if (!node_ || runner_->running()) return;
  // The checks first, on a copy: a refused block leaves the set as it was.
  DNode applied = *node_;
  std::string error;
  if (ds_apply(applied, sensors_, error) != 0) {
    message_box(3, "%s", error.c_str());
    return;
  }
  // After a position change the list on file shows the positions now stored.
  if (export_on_apply_) export_file(false);
  *node_ = applied;
  result_ = 1;
  accept();
}

void TDsScan::ExportClick() {
  if (node_) export_file(true);
}

void TDsScan::CancelClick() {
  if (runner_->running())
    runner_->cancel();
  else
    reject();
}

void TDsScan::reject() {
  if (runner_->running()) runner_->cancel();
  QDialog::reject();
}

}  // namespace qlx
