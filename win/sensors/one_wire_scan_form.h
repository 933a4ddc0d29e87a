#pragma once
// "Scan Digital Temperature Sensors": the 1-wire temperature sensors of the current device,
// listed, exported, given new positions and applied to a block of 1-wire channels of the
// parameter set. Scans each time it opens.
#include <QDialog>
#include <string>
#include <vector>

#include "common/formats/d_node.h"
#include "common/formats/sensor_scan.h"
#include "win/sensors/scan_list.h"

namespace Ui {
class TDsScan;
}

namespace qlx {

class WorkflowHost;
class ScanRunner;
struct BusScanResults;

class TDsScan : public QDialog {
  Q_OBJECT

 public:
  explicit TDsScan(WorkflowHost& host, QWidget* parent = nullptr);
  ~TDsScan() override;

  // Modal on `node`: 1 when the sensors were applied to it.
  int run(DNode& node);
  int result_flag() const { return result_; }

 public slots:
  void RescanClick();
  void SensorListClick(int row);
  void ChangePosClick();
  void ApplyClick();
  void ExportClick();
  void CancelClick();
  void reject() override;

 private:
  void scan_finished(const BusScanResults& r, bool cancelled);
  void set_idle_buttons(bool results);
  bool export_file(bool open_it);

  Ui::TDsScan* ui;
  WorkflowHost& host_;
  ScanRunner* runner_;
  ScanList list_;
  DNode* node_ = nullptr;
  std::vector<DsSensor> sensors_;  // sorted, as listed from line 3 on
  int selected_ = -1;
  bool export_on_apply_ = false;
  bool opening_scan_ = false;  // the scan that runs as the dialog opens
  bool changing_pos_ = false;  // the runner carries a position change, not a scan
  int result_ = 0;
};

}  // namespace qlx
