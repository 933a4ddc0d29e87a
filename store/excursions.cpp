/*
 * Finds excursions in a stream of readings, merges them with those stored before, and lists and
 * acknowledges them. The finder keeps one open excursion per channel and side while readings
 * arrive, and finish hands over the result. store_excursions then either widens a stored row or
 * inserts a new one together with its event. Later findings change only the times and extreme of a
 * row, so its limit and read-out stay those of the first finding.
 */
#include "store/excursions.h"

#include <algorithm>

#include "store/store_queries.h"
#include "store/verify_chain.h"

namespace qlx::store {

// Low and high of a channel lie side by side: channel 3 high is slot 3 * 2 + 1 = 7. The channel
// must not be negative. A call may resize the vector, which invalidates references from earlier
// calls, so fetch the slot anew each time.
ExcursionFinder::Open& ExcursionFinder::open_of(int channel, bool high) {
  size_t i = size_t(channel) * 2 + (high ? 1 : 0);
  if (open_.size() <= i) open_.resize(i + 1);
  return open_[i];
}

void ExcursionFinder::reading(int channel, int64_t t, double value, bool check, double low,
                              double high) {
  for (bool hi : {false, true}) {
    Open& o = open_of(channel, hi);
    // A value equal to the limit is still inside. Both sides are tested for every reading, so a
    // jump from too high to too low closes one excursion and opens the other at the same time.
    bool outside = check && (hi ? value > high : value < low);
    if (outside) {
      if (!o.active) {
        o.active = true;
        // The first reading outside is start, last and extreme at once. The limit is fixed here
        // and stays, even if the set in force changes while the excursion is open.
        o.e = Excursion{channel, hi ? "high" : "low", hi ? high : low, t, t, {}, value, t};
      }
      o.e.last = t;
      if (hi ? value > o.e.extreme : value < o.e.extreme) {
        o.e.extreme = value;
        o.e.extreme_t = t;
      }
    } else if (o.active) {
      // Back inside, or the set in force no longer checks the channel.
      o.e.end = t;
      done_.push_back(o.e);
      o.active = false;
    }
  }
}

// Excursions still open come after the closed ones and have no end. Both lists are emptied, so the
// finder can start on another read-out.
std::vector<Excursion> ExcursionFinder::finish() {
  for (Open& o : open_)
    if (o.active) done_.push_back(o.e);
  open_.clear();
  std::vector<Excursion> out = std::move(done_);
  done_.clear();
  return out;
}

namespace {

std::string value_text(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

}  // namespace

std::vector<Excursion> store_excursions(SqlDb& db, int64_t logger_id, int64_t readout_id,
                                        const std::vector<Excursion>& found, int64_t gap_s,
                                        int64_t now_s) {
  std::vector<Excursion> first_found;
  for (const Excursion& e : found) {
    // The same excursion when it overlaps or touches one stored before.
    auto rows = db.query(
        "SELECT excursion_id, start_t, last_t, end_t, extreme, extreme_t FROM excursions WHERE "
        "logger_id = $1 AND channel = $2 AND side = $3 AND start_t <= $4 AND last_t >= $5 "
        "ORDER BY start_t LIMIT 1",
        {logger_id, int64_t(e.channel), e.side, e.last + gap_s, e.start - gap_s});
    // With gap_s 1200, a stored excursion last outside at 10000 takes in one starting at 11000,
    // since 10000 >= 11000 - 1200. Of several matches only the earliest is widened, and no event
    // is written.
    if (!rows.empty()) {
      const SqlRow& r = rows[0];
      int64_t start = std::min(as_int(r[1]), e.start), last = std::max(as_int(r[2]), e.last);
      SqlValue end = r[3];
      // The end follows the finding that reaches furthest, so a read-out that stops earlier leaves
      // the stored end alone. A later one without an end opens the excursion again.
      if (e.last >= as_int(r[2])) end = e.end ? SqlValue(*e.end) : SqlValue();
      double extreme = as_double(r[4]);
      int64_t extreme_t = as_int(r[5]);
      if (e.side == "high" ? e.extreme > extreme : e.extreme < extreme) {
        extreme = e.extreme;
        extreme_t = e.extreme_t;
      }
      db.exec(
          "UPDATE excursions SET start_t = $1, last_t = $2, end_t = $3, extreme = $4, extreme_t = "
          "$5 WHERE excursion_id = $6",
          {start, last, end, extreme, extreme_t, as_int(r[0])});
      continue;
    }
    db.exec(
        "INSERT INTO excursions (logger_id, channel, side, limit_value, start_t, last_t, end_t, "
        "extreme, extreme_t, readout_id, found_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, "
        "$10, $11)",
        {logger_id, int64_t(e.channel), e.side, e.limit, e.start, e.last,
         e.end ? SqlValue(*e.end) : SqlValue(), e.extreme, e.extreme_t, readout_id, now_s});
    // Reads for example "channel 1 above its high limit 8 from ... on, highest 9.5"; "on" stands
    // in for the end while there is none.
    std::string text = "channel " + std::to_string(e.channel) + " " +
                       (e.side == "high" ? "above its high" : "below its low") + " limit " +
                       value_text(e.limit) + " from " + iso_utc(e.start) +
                       (e.end ? " to " + iso_utc(*e.end) : std::string(" on")) + ", " +
                       (e.side == "high" ? "highest " : "lowest ") + value_text(e.extreme);
    // The event is dated to the start of the excursion, not to now_s.
    db.exec(
        "INSERT INTO events (logger_id, t, kind, text, readout_id) VALUES ($1, $2, 'excursion', "
        "$3, $4) ON CONFLICT DO NOTHING",
        {logger_id, e.start, text, readout_id});
    first_found.push_back(e);
  }
  return first_found;
}

std::vector<AlarmRow> query_alarms(SqlDb& db, int64_t logger_id) {
  std::vector<AlarmRow> out;
  for (const SqlRow& r : db.query(
           "SELECT e.excursion_id, e.channel, e.side, e.limit_value, e.start_t, e.last_t, "
           "e.end_t, e.extreme, e.extreme_t, e.found_at, r.file_name FROM excursions e JOIN "
           "readouts r ON r.readout_id = e.readout_id WHERE e.logger_id = $1 ORDER BY e.start_t, "
           "e.channel",
           {logger_id})) {
    AlarmRow a;
    a.id = as_int(r[0]);
    a.e.channel = int(as_int(r[1]));
    a.e.side = as_text(r[2]);
    a.e.limit = as_double(r[3]);
    a.e.start = as_int(r[4]);
    a.e.last = as_int(r[5]);
    if (!is_null(r[6])) a.e.end = as_int(r[6]);
    a.e.extreme = as_double(r[7]);
    a.e.extreme_t = as_int(r[8]);
    a.found_at = as_int(r[9]);
    a.readout_file = as_text(r[10]);
    out.push_back(std::move(a));
  }
  // Acknowledgements are fetched per alarm once the list is complete, in the order they were
  // added; an alarm without any keeps an empty list.
  for (AlarmRow& a : out)
    for (const SqlRow& r : db.query(
             "SELECT who, at_t, comment FROM alarm_acks WHERE excursion_id = $1 ORDER BY ack_id",
             {a.id}))
      a.acks.push_back({as_text(r[0]), as_text(r[2]), as_int(r[1])});
  return out;
}

// The ownership check, the acknowledgement and its audit entry share one transaction, so neither
// row is kept without the other. An exception on the way rolls back and is passed on to the
// caller.
void acknowledge_alarm(SqlDb& db, int64_t logger_id, int64_t excursion_id, const AlarmAck& ack) {
  db.begin_write(logger_id);
  try {
    auto r = db.query("SELECT logger_id FROM excursions WHERE excursion_id = $1", {excursion_id});
    if (r.empty() || as_int(r[0][0]) != logger_id)
      throw StoreError("the logger has no excursion " + std::to_string(excursion_id) +
                       " in the store");
    db.exec("INSERT INTO alarm_acks (excursion_id, who, at_t, comment) VALUES ($1, $2, $3, $4)",
            {excursion_id, ack.who, ack.at, ack.comment});
    audit(db, "acknowledgement", logger_id,
          "excursion " + std::to_string(excursion_id) + " by " + ack.who + ": " + ack.comment);
    db.commit();
  } catch (...) {
    db.rollback();
    throw;
  }
}

}  // namespace qlx::store
