#pragma once
// Readings beyond the alarm limits of the parameter set in force at their time, per channel,
// as excursions (start, last reading outside, first back inside, extreme value). Each is
// stored once: one that a later read-out continues or repeats is the same excursion, and only
// the first finding is an event, also when it comes days after the excursion began.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/sql_db.h"

namespace qlx::store {

struct Excursion {
  int channel = 0;
  std::string side;  // "high", "low"
  double limit = 0;
  int64_t start = 0, last = 0;  // first and last reading outside
  std::optional<int64_t> end;   // first reading back inside; nothing while it lasts
  double extreme = 0;
  int64_t extreme_t = 0;
};

// Fed the readings of one read-out in time order.
class ExcursionFinder {
 public:
  // check: the channel has limits to check in the set in force.
  void reading(int channel, int64_t t, double value, bool check, double low, double high);
  // The excursions found, those still open at the end included.
  std::vector<Excursion> finish();

 private:
  struct Open {
    bool active = false;
    Excursion e;
  };
  Open& open_of(int channel, bool high);
  std::vector<Open> open_;  // two per channel: low, high
  std::vector<Excursion> done_;
};

// Inside the ingest's transaction; returns the excursions found for the first time (one event
// each). gap_s: how far apart two findings may lie and still be one excursion (about two
// reading periods).
std::vector<Excursion> store_excursions(SqlDb& db, int64_t logger_id, int64_t readout_id,
                                        const std::vector<Excursion>& found, int64_t gap_s,
                                        int64_t now_s);

struct AlarmAck {
  std::string who, comment;
  int64_t at = 0;
};
struct AlarmRow {
  int64_t id = 0;
  Excursion e;
  int64_t found_at = 0;
  std::string readout_file;
  std::vector<AlarmAck> acks;
};
std::vector<AlarmRow> query_alarms(SqlDb& db, int64_t logger_id);
// Adds an acknowledgement; throws StoreError for an excursion of another logger or none.
void acknowledge_alarm(SqlDb& db, int64_t logger_id, int64_t excursion_id, const AlarmAck& ack);

}  // namespace qlx::store
