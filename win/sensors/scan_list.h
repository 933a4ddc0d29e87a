#pragma once
// The list of a sensor-bus scan window, as the 1-wire and the 2-wire scan show it: the
// heading while a scan runs, the lines that say why a scan ended without sensors, the
// sensors found, and the export of those lines to the scan list file.
#include <string>
#include <vector>

#include "common/formats/sensor_scan.h"

class QListWidget;

namespace qlx {

class WorkflowHost;
struct BusScanResults;
struct DNode;

class ScanList {
 public:
  // `follow_end`: the list scrolls to each new line.
  ScanList(WorkflowHost& host, bool follow_end) : host_(host), follow_end_(follow_end) {}
  // The window's list box, once its form is set up.
  void set_widget(QListWidget* list) { list_ = list; }

  // Empties the list, and forgets the lines an export would write.
  void clear();
  // Empties the list for a new scan and shows `heading` above an empty line.
  void begin(const char* heading);
  void add(const std::string& line);
  // The scan did not reach the current device: the stop beep and a line that says so.
  void no_reply();
  // The end of a scan, before its sensors are shown: false, with the line that says why,
  // when it was stopped or the device reported an error.
  bool ended(const BusScanResults& r, bool cancelled);
  // Sorts the sensors and shows them below their count; these lines are what an export
  // writes.
  template <class Sensor>
  void show(std::vector<Sensor>& sensors) {
    scan_sort(sensors);
    lines_ = scan_lines(sensors);
    add(std::to_string(sensors.size()) + " Sensors found:");
    for (const std::string& l : lines_) add(l);
  }
  // Writes the shown sensors to the device's scan list file and, with `open_it`, opens it a
  // moment later; false after a box that says why it failed.
  bool export_to_file(ScanBus bus, const DNode& node, bool open_it);

 private:
  QListWidget* list_ = nullptr;
  WorkflowHost& host_;
  bool follow_end_;
  std::vector<std::string> lines_;
};

}  // namespace qlx
