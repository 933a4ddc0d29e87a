/*
 * Writes the values of a beacon in one transaction, adding the logger first if its serial is new,
 * and reads them back by time range. Values already stored are skipped, so hearing the same ones
 * twice is harmless. A failure undoes the whole batch, including a newly added logger.
 */
#include "store/live_readings.h"

#include "store/store_queries.h"

namespace qlx::store {

// Each beacon is its own short transaction: the watch runs for days beside collectors that
// write the same file.
constexpr int64_t LIVE_LOCK = 0x514C584C;

int add_live_readings(SqlDb& db, const std::string& serial, const std::string& net,
                      const std::vector<LiveReadingRow>& rows) {
  if (rows.empty()) return 0;
  int added = 0;
  // The logger's id is not known yet, so a fixed key shared by all live writes is passed.
  db.begin_write(LIVE_LOCK);
  try {
    db.exec("INSERT INTO loggers (serial, net) VALUES ($1, $2) ON CONFLICT (serial) DO NOTHING",
            {serial, net.empty() ? SqlValue{} : SqlValue{net}});
    // Queried separately because the insert above changes nothing for a known serial.
    int64_t logger =
        as_int(db.query("SELECT logger_id FROM loggers WHERE serial = $1", {serial}).at(0).at(0));
    for (const LiveReadingRow& r : rows) {
      auto back = db.query(
          "INSERT INTO live_readings (logger_id, channel, t_ms, value, unit, interface) VALUES "
          "($1, $2, $3, $4, $5, $6) ON CONFLICT DO NOTHING RETURNING t_ms",
          {logger, int64_t(r.channel), r.t_ms, r.value,
           r.unit.empty() ? SqlValue{} : SqlValue{r.unit},
           r.interface.empty() ? SqlValue{} : SqlValue{r.interface}});
      // RETURNING gives a row only for a value really inserted, so a duplicate adds 0.
      added += int(back.size());
    }
    db.commit();
  } catch (...) {
    db.rollback();
    throw;
  }
  return added;
}

std::vector<LiveReadingRow> query_live_readings(SqlDb& db, const std::string& serial,
                                                int64_t from_ms, int64_t to_ms) {
  int64_t logger = logger_id_of(db, serial);
  std::vector<LiveReadingRow> out;
  db.each(
      "SELECT channel, t_ms, value, unit, interface FROM live_readings WHERE logger_id = $1 AND "
      "t_ms >= $2 AND t_ms <= $3 ORDER BY t_ms, channel",
      {logger, from_ms, to_ms}, [&out](const SqlRow& r) {
        out.push_back(
            {int(as_int(r[0])), as_int(r[1]), as_double(r[2]), as_text(r[3]), as_text(r[4])});
      });
  return out;
}

}  // namespace qlx::store
