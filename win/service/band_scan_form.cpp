#include "win/service/band_scan_form.h"

#include <qcustomplot.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "common/core/program_side.h"
#include "ui_band_scan_form.h"
#include "win/service/band_scan.h"
#include "workflows/shell_driver.h"

namespace qlx {
namespace {

constexpr int SETTLE_MS = 300;

QColor line_color(BandLineColor c) {
  switch (c) {
    case BandLineColor::DarkGreen:
      return QColor(0, 128, 0);
    case BandLineColor::Lime:
      return QColor(0, 255, 0);
    case BandLineColor::Blue:
      return QColor(0, 0, 255);
  }
  return Qt::gray;
}

}  // namespace

TRssiForm::TRssiForm(ShellDriver& driver, QWidget* parent)
    : QDialog(parent), ui(new Ui::TRssiForm), drv_(driver), Timer1(new QTimer(this)) {
  ui->setupUi(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, &TRssiForm::Timer1Timer);
  connect(ui->ExitBut, &QPushButton::clicked, this, &TRssiForm::ExitButClick);
  connect(ui->IfCombo, &QComboBox::activated, this, &TRssiForm::IfComboChange);

  QCustomPlot* g = ui->Grafik;
  g->setBackground(Qt::black);
  g->axisRect()->setBackground(Qt::black);
  g->axisRect()->setAutoMargins(QCP::msNone);
  g->axisRect()->setMargins(QMargins(0, 0, 0, 0));
  g->xAxis->setVisible(false);
  g->yAxis->setVisible(false);
  // y(v) = (255 - v) * height / 256: level 255 at the top, 0 just below the bottom edge.
  g->xAxis->setRange(0, BAND_SAMPLES);
  g->yAxis->setRange(-1, 255);
  for (const BandLine& l : BAND_LINES) {
    QCPGraph* ref = g->addGraph();
    ref->setPen(QPen(line_color(l.color), 1));
    ref->setData(QVector<double>{0, double(BAND_SAMPLES)},
                 QVector<double>{double(l.level), double(l.level)});
  }
  curve_ = g->addGraph();
  curve_->setPen(QPen(Qt::yellow, 2));
  g->setNotAntialiasedElements(QCP::aeAll);
  uint8_t quiet[BAND_SAMPLES] = {};
  draw(quiet);
}

TRssiForm::~TRssiForm() {
  delete ui;
}

void TRssiForm::draw(const uint8_t* s) {
  if (band_overload(s)) program_side().beep(Beep::Default);
  QVector<double> x(BAND_SAMPLES), y(BAND_SAMPLES);
  for (int i = 0; i < BAND_SAMPLES; ++i) {
    x[i] = i;
    y[i] = s[i];
  }
  curve_->setData(x, y, true);
  average_ = band_average(s);
  char t[32];
  std::snprintf(t, sizeof t, "Average: %u  ", average_);
  ui->Info->setText(t);
  ui->Grafik->replot(QCustomPlot::rpQueuedReplot);
}

// Starting the scans may wait for the link; that wait runs inside the dialog's own loop, so
// a Close pressed meanwhile ends it.
void TRssiForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  QTimer::singleShot(0, this, &TRssiForm::FormActivate);
}

void TRssiForm::FormActivate() {
  ui->IfCombo->clear();
  int n = std::clamp(drv_.dongle_count(), 0, BAND_INTERFACES_MAX);
  for (int i = 0; i < n; ++i) {
    char item[32];
    std::snprintf(item, sizeof item, "%d: #%06X", i, drv_.dongle_serial(i) & 0xFFFFFFu);
    ui->IfCombo->addItem(item);
  }
  ui->IfCombo->setCurrentIndex(n > 0 ? 0 : -1);
  IfComboChange(0);
  Timer1->start();
}

void TRssiForm::IfComboChange(int index) {
  if (index < 0) index = 0;
  char t[48];
  std::snprintf(t, sizeof t, "Dongle %d: #%X", index, drv_.dongle_serial(index));
  ui->Statuszeile->setText(t);
  switching_ = true;
  // A batch about to end reports its own prompt; a cancel on top of it brings a second one,
  // which would end the scans' batch as soon as it began. So it gets a moment to end, and
  // only what still runs then is canceled.
  QElapsedTimer settle;
  settle.start();
  while (drv_.link_status() == 1 && settle.elapsed() < SETTLE_MS) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::msleep(5);
  }
  if (drv_.link_status() == 1) drv_.cancel();
  char batch[48];
  std::snprintf(batch, sizeof batch, "s0 0 0@x%d@S3 0 0@n1000", index);
  drv_.command(batch);
  switching_ = false;
}

void TRssiForm::Timer1Timer() {
  if (switching_) return;
  // Scans that ended, were canceled or never started (no link) leave nothing to show.
  if (drv_.link_status() != 1) {
    done(QDialog::Accepted);
    return;
  }
  uint8_t s[BAND_SAMPLES];
  drv_.band_scan(s);
  if (s[0] != 1) {
    draw(s);
    drv_.band_scan_drawn();
  }
}

void TRssiForm::ExitButClick() {
  done(QDialog::Accepted);
}

void TRssiForm::done(int r) {
  if (Timer1->isActive()) {
    program_side().beep(Beep::Default);
    drv_.cancel();
    Timer1->stop();
  }
  QDialog::done(r);
}

}  // namespace qlx
