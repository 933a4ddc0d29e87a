#pragma once
// "Scan Digital W2 Sensors": the 2-wire bus of the current device, listed, exported and
// applied to a block of 2-wire channels of the parameter set.
#include <QDialog>
#include <string>
#include <vector>

#include "common/formats/d_node.h"
#include "common/formats/sensor_scan.h"
#include "win/sensors/scan_list.h"

namespace Ui {
class TW2Scan;
}

namespace qlx {

class WorkflowHost;
class ScanRunner;
struct BusScanResults;

class TW2Scan : public QDialog {
  Q_OBJECT

 public:
  explicit TW2Scan(WorkflowHost& host, QWidget* parent = nullptr);
  ~TW2Scan() override;

  // Modal on `node`: 1 when the sensors were applied to it.
  int run(DNode& node);
  // Not modal, on the program's parameter set (the main window's test button).
  void show_tool();
  int result_flag() const { return result_; }

 public slots:
  void ScanClick();
  void ApplyClick();
  void ExportClick();
  void CancelClick();
  void reject() override;

 private:
  void open_on(DNode& node);
  void scan_finished(const BusScanResults& r, bool cancelled);
  void set_idle_buttons(bool results);

  Ui::TW2Scan* ui;
  WorkflowHost& host_;
  ScanRunner* runner_;
  ScanList list_;
  DNode* node_ = nullptr;
  std::vector<W2Sensor> sensors_;  // sorted
  int result_ = 0;
};

}  // namespace qlx
