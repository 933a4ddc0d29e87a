/*
 * Computes a new offset and multiplier for one channel from an actual and a set value, and writes
 * them straight into the caller's node. run() points channel_ at that channel only while exec()
 * lasts, and the handlers that use it return at once at any other time. The actual value comes
 * from MeasureClick, or from typing in remote mode; OkClick combines it with the set value, while
 * ResetClick needs neither.
 */
#include "win/parameters/tare_form.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>

#include "common/core/code_page.h"
#include "common/core/log.h"
#include "common/formats/channel_scaling.h"
#include "common/formats/number_text.h"
#include "common/formats/readout_decoder.h"
#include "ui_tare_form.h"
#include "workflows/measure.h"
#include "workflows/workflow_host.h"

namespace qlx {

TTaraForm::TTaraForm(WorkflowHost& host, QWidget* parent)
    : QDialog(parent), ui(new Ui::TTaraForm), host_(host) {
  ui->setupUi(this);
  setModal(true);
  connect(ui->MeasureBtn, &QPushButton::clicked, this, &TTaraForm::MeasureClick);
  connect(ui->OkBtn, &QPushButton::clicked, this, &TTaraForm::OkClick);
  connect(ui->CancelBtn, &QPushButton::clicked, this, &TTaraForm::CancelClick);
  connect(ui->ResetBtn, &QPushButton::clicked, this, &TTaraForm::ResetClick);
}

TTaraForm::~TTaraForm() {
  delete ui;
}

int TTaraForm::run(DNode& node, int channel, bool remote) {
  if (channel < 0 || channel >= PAR_CHANNELS) return 0;
  channel_ = &node.channel[channel];
  index_ = channel;
  remote_ = remote;
  // A reading from an earlier run may belong to another channel, so it must not count here.
  measured_ = false;
  result_ = 0;
  setWindowTitle(QString("Tare #%1").arg(channel + 1));
  ui->MeasureBtn->setEnabled(!remote);
  ui->MeasureEdit->setReadOnly(!remote);
  ui->MeasureEdit->setStyleSheet(remote ? "" : "QLineEdit { background: #C8E6FF; }");
  // Outside remote mode OK waits for a good measurement. The present multiplier presets the
  // mounting: above 0 selects Tare, 0 or negative selects Tapping.
  ui->OkBtn->setEnabled(remote);
  (channel_->steilheit > 0 ? ui->TareRadio : ui->TappingRadio)->setChecked(true);
  QString unit = QString::fromStdString(device_to_utf8(channel_->einheit));
  ui->MeasureUnit->setText(unit);
  ui->SetUnit->setText(unit);
  ui->SetEdit->setFocus();
  exec();
  channel_ = nullptr;
  return result_;
}

// The channel's own value of the measurement: a measurement lists every channel, and the
// first slot that holds one belongs to channel 1 whatever channel is being tared.
void TTaraForm::MeasureClick() {
  if (!channel_) return;
  ShellState& st = host_.state();
  st.last_error = 0;
  // Cleared before measuring, so a failed attempt also drops the earlier reading; OK may still be
  // enabled then, but OkClick answers "No Value".
  measured_ = false;
  measure_device(host_);
  const Decoder& dec = decoder();
  double v = 0;
  if (st.last_error == 0 && dec.slot[index_].reading(v)) {
    char text[64];
    size_t n = dec.format_value(index_, text);
    text[n] = 0;
    ui->MeasureEdit->setText(QString::fromLatin1(text));
    measured_ = true;
    measured_value_ = v;
    ui->OkBtn->setEnabled(true);
    return;
  }
  host_.beep(Beep::Stop);
  ui->MeasureEdit->setText("<Error>");
}

void TTaraForm::OkClick() {
  if (!channel_) return;
  double m = 0, s = 0;
  // Outside remote mode the comma expression copies the reading into m and yields measured_ as the
  // condition.
  bool have_m = remote_ ? number_from_text(ui->MeasureEdit->text().toStdString(), m)
                        : (m = measured_value_, measured_);
  if (!have_m || !number_from_text(ui->SetEdit->text().toStdString(), s)) {
    message_box(3, "No Value");
    return;
  }
  // The old pair is copied because the channel is overwritten before the info text is built from
  // old and new values.
  double o = channel_->offset, k = channel_->steilheit;
  ScalingResult r = tare_compute(o, k, m, s, ui->TappingRadio->isChecked());
  if (r.error) {
    message_box(3, "%s", r.message.c_str());
    return;
  }
  channel_->offset = r.offset;
  channel_->steilheit = r.multi;
  std::string unit = device_to_utf8(channel_->einheit);
  message_box(1, "%s", tare_info_text(o, k, r, m, s, unit.c_str()).c_str());
  result_ = 1;
  accept();
}

void TTaraForm::CancelClick() {
  reject();
}

void TTaraForm::ResetClick() {
  if (!channel_) return;
  // The multiplier loses only its sign: offset 12.5 and multiplier -0.25 become 0 and 0.25.
  double k = std::fabs(channel_->steilheit);
  channel_->offset = 0;
  channel_->steilheit = k;
  ui->MeasureEdit->clear();
  measured_ = false;
  message_box(1,
              "Calibration Values reset\n(Offset set to %f, Multi set to %f)\n\nTransfer new "
              "Settings!",
              0.0, k);
  result_ = 1;
  accept();
}

}  // namespace qlx
