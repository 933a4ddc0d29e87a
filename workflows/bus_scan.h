#pragma once
// The sensor-bus scans of the current device: the scan command goes out, the driver side
// takes the device's replies into its scan table, and the window waits, ticking, until the
// scan has ended, has gone quiet or has taken too long.
#include <cstdint>
#include <string>
#include <vector>

#include "common/formats/sensor_scan.h"

namespace qlx {

class ShellDriver;
class WorkflowHost;

// What the replies of a scan left in the driver's scan table.
struct BusScanResults {
  int state = 1;      // 1 complete, -1 failed, 0 the wait ended first
  std::string error;  // of a failed scan
  std::vector<W2Sensor> w2;
  int w2_total = 0;  // the count the device announced
  std::vector<DsSensor> ds;
  int ds_total = 0;
};

// The scan commands of the device.
constexpr const char* SCAN_CMD_W2 = "a tl2";
constexpr const char* SCAN_CMD_W2_SIMPLE = "a tl";
constexpr const char* SCAN_CMD_DS = "a cs";
// "a cw%d,%d": a 1-wire sensor (its number in the scan) gets a new position.
std::string ds_position_command(int number, int position);

// Sets workflow_busy, selects the current device, lets the driver take scan replies and
// sends `command`. 1 when the batch runs; otherwise the list mode is back, workflow_busy is
// clear and the driver's answer is returned.
int bus_scan_start(WorkflowHost& host, const std::string& command);
// Stops taking replies (so late ones cannot change the table), then the list mode again and
// workflow_busy clear. The results as they stood.
BusScanResults bus_scan_end(WorkflowHost& host);

// The wait for a scan's replies, on the program clock (tick_ms).
class BusScanWait {
 public:
  // The wait ends when the scan state leaves 0, `quiet_ms` after the start or the last
  // "T" reply (0: never for quiet), and in any case `limit_ms` after the start.
  BusScanWait(uint64_t now, uint64_t quiet_ms, uint64_t limit_ms);
  // True when the wait is over.
  bool over(ShellDriver& d, uint64_t now);

 private:
  uint64_t start_, last_, quiet_, limit_;
};

// The 1-wire scan waits at most 5 s; the 2-wire scan until 8 s pass without a "T" reply
// (a silent sensor leaves it waiting for its details), at most 2 minutes.
constexpr uint64_t DS_WAIT_LIMIT_MS = 5000;
constexpr uint64_t W2_QUIET_MS = 8000;
constexpr uint64_t W2_WAIT_LIMIT_MS = 120000;

}  // namespace qlx
