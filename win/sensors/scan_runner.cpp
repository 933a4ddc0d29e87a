#include "win/sensors/scan_runner.h"

#include <QApplication>
#include <QTimer>
#include <cmath>

#include "common/core/clock.h"
#include "workflows/workflow_host.h"

namespace qlx {

ScanRunner::ScanRunner(WorkflowHost& host, QObject* parent)
    : QObject(parent), host_(host), timer_(new QTimer(this)) {
  connect(timer_, &QTimer::timeout, this, &ScanRunner::tick);
}

ScanRunner::~ScanRunner() {
  if (!running_) return;
  // The window goes: the driver is left as after any scan, nobody hears the results.
  blockSignals(true);
  end(true);
}

bool ScanRunner::start(const std::string& command, uint64_t quiet_ms, uint64_t limit_ms,
                       int* answer) {
  if (running_) return false;
  int r = bus_scan_start(host_, command);
  if (answer) *answer = r;
  if (r != 1) return false;
  running_ = true;
  wait_ = BusScanWait(tick_ms(), quiet_ms, limit_ms);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // A tenth of a second on the program clock: tests run it faster.
  timer_->start(std::max(1, int(std::lround(real_ms(100)))));
  return true;
}

void ScanRunner::cancel() {
  if (!running_) return;
  host_.driver().cancel();
  end(true);
}

void ScanRunner::tick() {
  if (running_ && wait_.over(host_.driver(), tick_ms())) end(false);
}

void ScanRunner::end(bool cancelled) {
  timer_->stop();
  running_ = false;
  BusScanResults r = bus_scan_end(host_);
  QApplication::restoreOverrideCursor();
  emit finished(r, cancelled);
}

}  // namespace qlx
