#pragma once
// The sensors a logger finds on its digital buses: the 2-wire bus (sensor types 140..151)
// and the 1-wire temperature sensors (type 155). Their list as the scan windows show and
// export it, and their assignment to a block of channels of the parameter set.
#include <cstdint>
#include <string>
#include <vector>

#include "common/formats/d_node.h"

namespace qlx {

constexpr int SCAN_POS_NN = -1;            // a sensor without a stored position ("nn")
constexpr int SCAN_POS_NO_REPLY = -99999;  // a 2-wire sensor that never sent its details
constexpr uint32_t DS_SENSOR_TYPE = 155;   // "Temperature (DS)"
constexpr uint32_t W2_TYPE_FIRST = 140, W2_TYPE_LAST = 151;

struct W2Sensor {
  uint16_t address = 0;
  int position = SCAN_POS_NO_REPLY;
  int kind = -1;
  std::string description;
  uint8_t coeffs[16] = {};
  int coeff_count = 0;  // 0 or 16
};

struct DsSensor {
  uint8_t id[8] = {};
  int number = 0;  // its index in the logger's answer, used to address it
  int position = 0;
  int temp_centi = 0;
};

// Sorted by position: "nn" last, all others ascending, so 2-wire sensors without details
// come first; equal positions keep the logger's order.
void scan_sort(std::vector<W2Sensor>& sensors);
void scan_sort(std::vector<DsSensor>& sensors);

// One list line for sensor i of the sorted list.
std::string scan_line(int i, const W2Sensor& s);
std::string scan_line(int i, const DsSensor& s);
// The lines after the heading "%d Sensors found:".
template <class S>
std::vector<std::string> scan_lines(const std::vector<S>& sorted) {
  std::vector<std::string> out;
  for (size_t i = 0; i < sorted.size(); ++i) out.push_back(scan_line(int(i), sorted[i]));
  return out;
}
int scan_no_reply_count(const std::vector<W2Sensor>& sensors);

// Writes the sorted sensors into the first block of channels of their type. 0, or -1 with
// the Error text in `error` and `node` unchanged.
int w2_apply(DNode& node, const std::vector<W2Sensor>& sorted, std::string& error);
int ds_apply(DNode& node, const std::vector<DsSensor>& sorted, std::string& error);

enum ScanBus { SCAN_W2, SCAN_DS };

// data_dir + "/w2_strings" or "/therm_strings".
std::string scan_export_dir(const std::string& data_dir, ScanBus bus);
// The export file of a scan at `t98` (local time98).
std::string scan_export_path(const std::string& data_dir, ScanBus bus, uint32_t serial,
                             uint32_t t98);
// The export file's contents; `lines` as in the list.
// `title` is the program's title text.
std::string scan_export_text(ScanBus bus, const std::string& path, uint32_t serial,
                             const char* loggername, uint32_t t98, const char* title,
                             const std::vector<std::string>& lines);
// Writes the export file (making its folder) and gives its path: 0, or -1 with the Error
// text in `error`.
int scan_export_write(const std::string& data_dir, ScanBus bus, uint32_t serial,
                      const char* loggername, uint32_t t98, const char* title,
                      const std::vector<std::string>& lines, std::string& path, std::string& error);

}  // namespace qlx
