#pragma once
// One sensor-bus scan (or position change) of the current device as the scan windows run it:
// the command goes out, a timer waits for the replies with the wait cursor shown, and the
// results come back when the scan ended, went quiet, took too long or was cancelled. The
// window stays usable meanwhile.
#include <QObject>
#include <string>

#include "workflows/bus_scan.h"

class QTimer;

namespace qlx {

class WorkflowHost;

class ScanRunner : public QObject {
  Q_OBJECT

 public:
  explicit ScanRunner(WorkflowHost& host, QObject* parent = nullptr);
  ~ScanRunner() override;

  // Sends `command` and starts the wait (see BusScanWait). False when the device was not
  // reached: nothing runs, the driver's answer is in `answer`.
  bool start(const std::string& command, uint64_t quiet_ms, uint64_t limit_ms,
             int* answer = nullptr);
  bool running() const { return running_; }
  // Asks the driver to stop and ends the wait now; finished() follows with cancelled set.
  void cancel();

 signals:
  void finished(const qlx::BusScanResults& results, bool cancelled);

 private slots:
  void tick();

 private:
  void end(bool cancelled);

  WorkflowHost& host_;
  QTimer* timer_;
  BusScanWait wait_{0, 0, 0};
  bool running_ = false;
};

}  // namespace qlx
