/*
 * Computes a channel's offset and multiplier from two points, or resets them. run() points
 * channel_ at the caller's channel while the dialog is open; OK and Reset write through it and set
 * result_ to 1, which run() returns. Cancel leaves both the channel and result_ alone.
 */
#include "win/parameters/calibration_form.h"

#include <QLineEdit>
#include <QPushButton>

#include "common/core/log.h"
#include "common/formats/channel_scaling.h"
#include "common/formats/field_convert.h"
#include "common/formats/number_text.h"
#include "ui_calibration_form.h"

namespace qlx {

TCali2Form::TCali2Form(QWidget* parent) : QDialog(parent), ui(new Ui::TCali2Form) {
  ui->setupUi(this);
  setModal(true);
  // The entries of the last use stay for the next one.
  ui->X1Edit->setText("0.0000");
  ui->X2Edit->setText("1.0000");
  ui->Y1Edit->setText("0.0000");
  ui->Y2Edit->setText("1.0000");
  connect(ui->OkBtn, &QPushButton::clicked, this, &TCali2Form::OkClick);
  connect(ui->CancelBtn, &QPushButton::clicked, this, &TCali2Form::CancelClick);
  connect(ui->ResetBtn, &QPushButton::clicked, this, &TCali2Form::ResetClick);
}

TCali2Form::~TCali2Form() {
  delete ui;
}

int TCali2Form::run(DNode& node, int channel) {
  // An index outside the channel array returns 0 without showing the dialog.
  if (channel < 0 || channel >= PAR_CHANNELS) return 0;
  channel_ = &node.channel[channel];
  setWindowTitle(QString("Two Point Calibration #%1").arg(channel + 1));
  ui->OffsetEdit->setText(QString::fromStdString(float_show(channel_->offset)));
  ui->MultiEdit->setText(QString::fromStdString(float_show(channel_->steilheit)));
  result_ = 0;
  ui->X1Edit->setFocus();
  exec();
  // The pointer belongs to the caller's node, so it is dropped here; a later OK or Reset finds
  // null and does nothing.
  channel_ = nullptr;
  return result_;
}

void TCali2Form::OkClick() {
  if (!channel_) return;
  struct Entry {
    const char* name;
    QLineEdit* edit;
    double value = 0;
  } entries[] = {{"X1", ui->X1Edit}, {"X2", ui->X2Edit}, {"Y1", ui->Y1Edit}, {"Y2", ui->Y2Edit}};
  // All four entries are read before computing, and the first that is no number gets the focus.
  // The channel is still unchanged then.
  for (Entry& e : entries)
    if (!number_from_text(e.edit->text().toStdString(), e.value)) {
      message_box(3, "Invalid Value '%s'", e.name);
      e.edit->setFocus();
      e.edit->selectAll();
      return;
    }
  // The order of the entries matters here: X1, X2, Y1, Y2.
  ScalingResult r = cali2_compute(channel_->offset, channel_->steilheit, entries[0].value,
                                  entries[1].value, entries[2].value, entries[3].value);
  if (r.error) {
    message_box(3, "%s", r.message.c_str());
    return;
  }
  channel_->steilheit = r.multi;
  channel_->offset = r.offset;
  result_ = 1;
  accept();
}

void TCali2Form::CancelClick() {
  reject();
}

void TCali2Form::ResetClick() {
  if (!channel_) return;
  channel_->offset = 0;
  channel_->steilheit = 1;
  // Reset counts as a replacement even when the channel already had these values.
  result_ = 1;
  accept();
}

}  // namespace qlx
