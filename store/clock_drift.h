#pragma once
// The logger clock against the PC's: the contacts of a logger's clock log taken into the
// store, each reading's corrected time (the offset interpolated between the contacts around
// it, held before the first and after the last), the drift rate, and drift or a jump of the
// clock as events.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/sql_db.h"

namespace qlx::store {

struct ClockPoint {
  int64_t t_ms = 0;       // PC time of the contact (Unix ms)
  int64_t offset_ms = 0;  // logger minus PC
  std::string kind, pc_sync;
  // Filled by drift_report: the rate since the contact before (ppm); nothing for the first
  // contact and after a clock set.
  std::optional<double> rate_ppm;
  bool jump = false;  // the offset stepped since the contact before
  double jump_s = 0;  // by how much beyond what the rate explains
  bool set = false;   // the clock was set here
};

struct DriftReport {
  std::vector<ClockPoint> points;
  // Least squares over the contacts since the last set or jump, once they span long enough
  // for the clock's 2-second steps to matter little.
  std::optional<double> rate_ppm;
  int rate_contacts = 0;
  std::optional<int64_t> rate_since_ms;
  double limit_ppm = 50;
};

// The log of a read-out's logger: DATA/SNO/clock_contacts.jsonl for DATA/SNO/raw/F.qlb, else
// clock_contacts.jsonl in the file's own folder.
std::string clock_log_beside(const std::string& qlb_path);
std::vector<ClockPoint> clock_points(SqlDb& db, int64_t logger_id);
DriftReport drift_report(std::vector<ClockPoint> points, double limit_ppm);
// The rate (ppm) by least squares over points [from, to) of one run, once they span long
// enough for the clock's 2-second units to matter little.
std::optional<double> run_rate(const std::vector<ClockPoint>& points, size_t from, size_t to,
                               double limit_ppm);

// Inside the ingest's transaction: the log's new contacts, the corrected times of the readings
// they or the new readings (from first_new_t on) touch, and the clock's events.
void clock_after_ingest(SqlDb& db, int64_t logger_id, int64_t readout_id,
                        const std::string& qlb_path, std::optional<int64_t> first_new_t,
                        double limit_ppm);

}  // namespace qlx::store
