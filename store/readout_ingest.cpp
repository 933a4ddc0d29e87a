/*
 * Decodes a read-out file and stores it in one transaction. ingest_readout first looks for the
 * file's SHA-256 and stops if it is known; otherwise it takes the logger's write lock and lets
 * store_inside do the rest. There the decoder calls StoreSink, which passes readings straight to
 * the database writer and gathers channels, events, times and limit violations in memory. Those
 * are written once the readings are in, because they need the final counts. The decoder's
 * parameter set is changed by a pass and read after it, so ingest_readout puts the caller's back
 * only at the end.
 */
#include "store/readout_ingest.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>

#include "common/core/clock_zone.h"
#include "common/core/code_page.h"
#include "common/core/config.h"
#include "common/formats/reading_columns.h"
#include "common/formats/readout_decoder.h"
#include "store/clock_drift.h"
#include "store/excursions.h"
#include "store/logger_memory.h"
#include "store/readout_source.h"
#include "store/settings_audit.h"
#include "store/verify_chain.h"

namespace qlx::store {

namespace {

// What the last columns call said of a slot. Slots never seen are not stored, and a sensor_type of
// -1 goes in as NULL.
struct Channel {
  bool seen = false;
  std::string name, unit;
  int sensor_type = -1;
};

struct Event {
  // Empty when the decoder gave the event no time.
  std::optional<int64_t> t;
  std::string kind, text;
};

// The kind of an event line of the decoder, for queries by kind.
std::string event_kind(const std::string& text) {
  auto starts = [&](const char* p) { return text.rfind(p, 0) == 0; };
  // The first match wins, so the order matters: an "<ERROR" line that mentions ALARM is an error,
  // and a "<PERIOD" line that mentions it is an alarm.
  if (starts("<ERROR")) return "error";
  if (starts("<INFO")) return "info";
  if (text.find("ALARM") != std::string::npos || text.find("Alarm") != std::string::npos)
    return "alarm";
  if (starts("<NEW PAR") || starts("<PARAMETER_SET") || starts("<PERIOD") || starts("<COLUMNS"))
    return "parameter";
  if (starts("<QLX ") || starts("<FILE:") || starts("<LOGGER:") || starts("<FILESIZE:"))
    return "header";
  return "event";
}

// The decoder's second pass into the store. A database failure is kept and rethrown after the
// pass, so the decoder always ends its pass and closes its files.
class StoreSink final : public ReadingSink {
 public:
  // Meant for one pass: counters and lists start empty, and the writer is only referenced, so it
  // must outlive the sink.
  StoreSink(ReadingWriter& w, int64_t logger_id, const ClockZone& zone)
      : w_(w), logger_id_(logger_id), zone_(zone) {}

  void columns(const Decoder& dec, const uint8_t* cols, int n) override {
    for (int c = 0; c < n; ++c) {
      const ValueSlot& v = dec.slot[cols[c]];
      Channel& ch = channels[cols[c]];
      // A later call for the same slot overwrites name and unit, so the last layout in the
      // read-out is the one stored.
      ch.seen = true;
      ch.name = column_name(v);
      ch.unit = column_unit(v);
      // Only slots below PAR_CHANNELS have an entry in the parameter set, and only once one was
      // read; otherwise the earlier sensor type stays.
      if (cols[c] < PAR_CHANNELS && dec.ps.par_id >= 0)
        ch.sensor_type = int(dec.ps.d_node.channel[cols[c]].physkan);
    }
  }

  void reading(const Decoder& dec, uint32_t time, const uint8_t* cols, int n) override {
    if (failed_) return;
    // Time 0 means no time, and without one a reading has no key. It counts once for the whole
    // call, however many columns it has.
    if (time == 0) {
      ++untimed;
      return;
    }
    // Counts moments, while offered counts single values: one call with three measured columns
    // adds 1 here and 3 there.
    ++times;
    ReadingRow r;
    r.logger_id = logger_id_;
    r.t = logger_time_utc(time, zone_);
    // value_or makes the first reading its own minimum; readings need not arrive in time order.
    first_t = std::min(first_t.value_or(r.t), r.t);
    last_t = std::max(last_t.value_or(r.t), r.t);
    try {
      for (int c = 0; c < n; ++c) {
        int s = cols[c];
        const ValueSlot& v = dec.slot[s];
        if (v.kind == VK_NONE) continue;
        uint32_t code;
        double x;
        // Tested first, so that a slot holding an error code is stored as an error and not as a
        // number. r is shared by all columns of the call, hence both branches set has_value and
        // error.
        if (value_error_code(v, &code)) {
          r.has_value = false;
          r.error = int(code);
        } else if (v.reading(x)) {
          r.has_value = true;
          r.value = dec.shown_value(s, x);
          r.error = -1;
          check_limits(dec, s, r);
        } else {
          continue;  // dates, versions, modem states: not measurements
        }
        // Channels are numbered from 1 in the store and slots from 0 in the decoder; the code
        // below goes back with channel - 1.
        r.channel = s + 1;
        w_.add(r);
        ++offered;
      }
    } catch (const StoreError& e) {
      // From here on reading returns at once, as the writer can't take more; the pass itself runs
      // to its end.
      failed_ = true;
      error_ = e.what();
    }
  }

  void event(const char* text, size_t len, uint32_t time) override {
    Event e;
    if (time) e.t = logger_time_utc(time, zone_);
    // Converted before event_kind looks at it, so kind and stored text come from the same UTF-8
    // string.
    e.text = text_to_utf8(std::string_view(text, len));
    e.kind = event_kind(e.text);
    events.push_back(std::move(e));
  }

  // To be called after each pass and before its results are used; otherwise a failed database
  // write would pass for a short read-out.
  void rethrow() const {
    if (failed_) throw StoreError(error_);
  }

  std::array<Channel, readout::SLOT_COUNT> channels;
  std::vector<Event> events;
  int64_t offered = 0, untimed = 0, times = 0;
  std::optional<int64_t> first_t, last_t;  // the earliest and latest reading's time
  ExcursionFinder excursions;

 private:
  // Against the alarm limits of the parameter set in force at the reading.
  void check_limits(const Decoder& dec, int s, const ReadingRow& r) {
    if (s >= PAR_CHANNELS) return;
    const DNodeChannel& ch = dec.ps.d_node.channel[s];
    // The limits count only with a parameter set read, the alarm action switched on and the upper
    // limit above the lower. The finder is given the reading in either case, with check telling it
    // which.
    bool check = dec.ps.par_id >= 0 && (ch.action & ACTION_ALARM) && ch.alarm_hi > ch.alarm_low;
    excursions.reading(s + 1, r.t, r.value, check, ch.alarm_low, ch.alarm_hi);
  }

  ReadingWriter& w_;
  int64_t logger_id_;
  ClockZone zone_;
  bool failed_ = false;
  std::string error_;
};

SqlValue opt(const std::optional<int64_t>& v) {
  return v ? SqlValue(*v) : SqlValue();
}

// NULL instead of an empty text lets the COALESCE updates below keep what the store already knows.
SqlValue text_or_null(const std::string& s) {
  return s.empty() ? SqlValue() : SqlValue(s);
}

void store_events(SqlDb& db, int64_t logger_id, int64_t readout_id,
                  const std::vector<Event>& events) {
  // With five parameters a row, a statement carries at most 500. 250 events go in as 100, 100 and
  // 50.
  constexpr size_t kBatch = 100;
  for (size_t from = 0; from < events.size(); from += kBatch) {
    size_t to = std::min(events.size(), from + kBatch);
    std::string sql = "INSERT INTO events (logger_id, t, kind, text, readout_id) VALUES ";
    SqlParams p;
    for (size_t i = from; i < to; ++i) {
      // Parameters are numbered from 1 and p grows by five a row, so the first row gets $1 to $5
      // and the second $6 to $10.
      size_t k = p.size();
      char row[96];
      std::snprintf(row, sizeof row, "%s($%zu, $%zu, $%zu, $%zu, $%zu)", i == from ? "" : ", ",
                    k + 1, k + 2, k + 3, k + 4, k + 5);
      sql += row;
      p.insert(p.end(), {logger_id, opt(events[i].t), events[i].kind, events[i].text, readout_id});
    }
    db.exec(sql + " ON CONFLICT DO NOTHING", p);
  }
}

void store_channels(SqlDb& db, int64_t logger_id, const StoreSink& sink) {
  for (size_t s = 0; s < sink.channels.size(); ++s) {
    const Channel& ch = sink.channels[s];
    if (!ch.seen) continue;
    // Name and unit follow the newest read-out, but a sensor type once known is not lost to a
    // read-out without a parameter set.
    db.exec(
        "INSERT INTO channels (logger_id, channel, name, unit, sensor_type) VALUES ($1, $2, $3, "
        "$4, $5) ON CONFLICT (logger_id, channel) DO UPDATE SET name = excluded.name, unit = "
        "excluded.unit, sensor_type = COALESCE(excluded.sensor_type, channels.sensor_type)",
        {logger_id, int64_t(s + 1), ch.name, text_or_null(ch.unit),
         ch.sensor_type >= 0 ? SqlValue(int64_t(ch.sensor_type)) : SqlValue()});
  }
}

int64_t now_s() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string serial_text(uint32_t serial) {
  char b[8];
  // The mask keeps the number to six hex digits, which fit the buffer with the closing zero:
  // 0xA101 becomes "00A101".
  std::snprintf(b, sizeof b, "%06X", serial & 0xFFFFFFu);
  return b;
}

// Inside the open transaction; true when the read-out was new.
bool store_inside(SqlDb& db, Decoder& dec, const ReadoutSource& src, const ReadoutContext& context,
                  IngestSummary& sum) {
  db.exec("INSERT INTO loggers (serial, net) VALUES ($1, $2) ON CONFLICT (serial) DO NOTHING",
          {sum.serial, text_or_null(src.net)});
  // Asked for separately because the insert above leaves an existing logger alone and so could not
  // return its id.
  int64_t logger_id =
      as_int(db.query("SELECT logger_id FROM loggers WHERE serial = $1", {sum.serial}).at(0).at(0));
  auto ids = db.query(
      "INSERT INTO readouts (logger_id, file_name, file_bytes, sha256, first_address, "
      "last_address, read_at, interface, pc, complete, time_zone, standard_offset_west_s, "
      "stored_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13) "
      "ON CONFLICT (sha256) DO NOTHING RETURNING readout_id",
      {logger_id, src.file_name, src.bytes, src.sha256, opt(src.first_address),
       opt(src.last_address), opt(src.read_at), text_or_null(src.interface), text_or_null(src.pc),
       src.complete >= 0 ? SqlValue(int64_t(src.complete)) : SqlValue(),
       text_or_null(src.zone.name), int64_t(src.zone.west_s), now_s()});
  // RETURNING gives a row only for a real insert, so an empty answer means the same SHA-256 is
  // there already.
  if (ids.empty()) return false;  // another writer stored it a moment ago
  sum.readout_id = as_int(ids[0][0]);

  int64_t added = 0, conflicts = 0;
  std::unique_ptr<StoreSink> kept;
  // First as new readings; a read-out that meets stored ones is decoded again with care.
  for (bool careful : {false, true}) {
    // Writer and sink are made anew for each pass, so nothing counted in a pass that was taken
    // back gets into the summary.
    std::unique_ptr<ReadingWriter> w = db.readings(sum.readout_id, careful);
    auto sink = std::make_unique<StoreSink>(*w, logger_id, src.zone);
    dec.ps.expected_sno = src.serial;
    // Each pass reads on from the stored read-outs this one continues.
    dec.set_context(context);
    int r = dec.readout_export(src.path.c_str(), -1, *sink);
    dec.conv_close();
    // Comes before the decoder's code is judged: after a database failure that is the error to
    // report.
    sink->rethrow();
    // Only these two codes refuse the file. Others, such as -6, go on, and what was decoded is
    // stored.
    if (r == -1 || r == -17)
      throw StoreError("'" + src.path + "' " +
                       (r == -17 ? "holds no readings" : "can't be read as a read-out") +
                       " (Code " + std::to_string(r) + "); not stored");
    // False leaves the transaction usable and sends the loop into its careful pass.
    if (w->finish(added, conflicts)) {
      kept = std::move(sink);
      break;
    }
  }
  if (!kept) throw StoreError(db.where() + ": the readings could not be stored");
  StoreSink& sink = *kept;
  sum.readings = added;
  sum.conflicts = conflicts;
  // Of 1000 offered readings with 900 added and 4 in conflict, 96 were there already with the same
  // value.
  sum.duplicates = sink.offered - added - conflicts;
  sum.untimed = sink.untimed;
  sum.decoder_errors = dec.error_count;
  // The record says whether the memory was read whole; a stream cut inside its last entry
  // (-6) is an error in the data, not a partial read-out.
  sum.partial = src.complete == 0;
  clock_after_ingest(db, logger_id, sum.readout_id, src.path, sink.first_t,
                     config().clock_drift_limit_ppm);

  // Moves only the list of events; the sink's channels, excursions and times are still needed
  // below.
  std::vector<Event> events = std::move(sink.events);
  if (conflicts > 0)
    events.push_back({std::nullopt, "conflict",
                      std::to_string(conflicts) +
                          " readings of this read-out differ from those stored before at the "
                          "same logger, channel and time; the stored ones were kept"});
  sum.events = int64_t(events.size());
  store_events(db, logger_id, sum.readout_id, events);
  // Two findings this close are one excursion: two periods of the set in force, else 2 hours.
  int64_t period = int64_t(dec.ps.d_node.user.periode_2sec) * 2;
  for (Excursion& e : store_excursions(db, logger_id, sum.readout_id, sink.excursions.finish(),
                                       period > 0 ? 2 * period : 7200, now_s())) {
    // Taken by the channel number before e is moved into the summary.
    const Channel& ch = sink.channels.at(size_t(e.channel - 1));
    sum.new_excursions.push_back({std::move(e), ch.name, ch.unit});
  }
  // The excursions found are added to the event count, which already includes the conflict event.
  sum.events += int64_t(sum.new_excursions.size());
  store_channels(db, logger_id, sink);
  const DNode& d = dec.ps.d_node;
  std::string name = dec.ps.par_id >= 0 ? text_to_utf8(d.user.loggername) : "";
  db.exec(
      "UPDATE loggers SET name = COALESCE($1, name), device_type = COALESCE($2, device_type) "
      "WHERE logger_id = $3",
      {text_or_null(name),
       dec.ps.par_id >= 0 && d.os.device_typ ? SqlValue(int64_t(d.os.device_typ)) : SqlValue(),
       logger_id});
  // The row was inserted before decoding, since the readings need its id, so its counts can only
  // be filled in now.
  db.exec(
      "UPDATE readouts SET readings = $1, duplicates = $2, conflicts = $3, decoder_errors = $4 "
      "WHERE readout_id = $5",
      {added, sum.duplicates, conflicts, int64_t(sum.decoder_errors), sum.readout_id});
  memory_after_ingest(db, logger_id, sum.readout_id, src, sink.times, period);
  seal_readout(db, logger_id, sum.readout_id, src.path, sink.first_t, sink.last_t);
  audit(db, "ingest", logger_id,
        src.file_name + " (SHA-256 " + src.sha256 + "): " + std::to_string(added) + " readings");
  // Without a parameter set read, d holds no settings of this read-out to compare.
  if (dec.ps.par_id >= 0)
    settings_after_ingest(db, logger_id, sum.readout_id, src.read_at, settings_of(d),
                          src.file_name);
  return true;
}

}  // namespace

IngestSummary ingest_readout(SqlDb& db, Decoder& dec, const std::string& qlb_path,
                             const ReadoutContext& context) {
  ReadoutSource src = readout_source(qlb_path);
  IngestSummary sum;
  sum.file = qlb_path;
  sum.serial = serial_text(src.serial);
  // Looks the file up by its content, so a renamed copy is found too, and fills in the summary on
  // a hit.
  auto stored = [&] {
    auto rows = db.query("SELECT readout_id FROM readouts WHERE sha256 = $1", {src.sha256});
    if (rows.empty()) return false;
    sum.already_stored = true;
    sum.readout_id = as_int(rows[0][0]);
    return true;
  };
  // A quick look without transaction or lock, which saves decoding a known file. It can't rule out
  // another writer; the insert in store_inside settles that.
  if (stored()) return sum;
  DNode saved = dec.ps.d_node;
  uint32_t saved_sno = dec.ps.expected_sno;
  auto restore = [&] {
    dec.ps.d_node = saved;
    dec.ps.expected_sno = saved_sno;
  };
  // The serial number is the lock key, so writers of one logger queue up while other loggers go
  // on.
  db.begin_write(int64_t(src.serial));
  try {
    bool added = store_inside(db, dec, src, context, sum);
    if (added) {
      db.commit();
    } else {
      db.rollback();
      // The row belongs to another writer, so this second look fetches its id and marks the
      // summary as stored before.
      stored();
    }
  } catch (...) {
    // Undoes the whole read-out, including the logger row if it was new, before the error goes on
    // to the caller.
    db.rollback();
    restore();
    throw;
  }
  restore();
  return sum;
}

// Counts of zero are left out, except readings and events: "a.qlb: stored 900 readings of logger
// 00A101 as read-out 7, 96 there already, 12 events".
std::string summary_line(const IngestSummary& s) {
  if (s.already_stored)
    return s.file + ": stored before (read-out " + std::to_string(s.readout_id) +
           "), nothing added";
  std::string l = s.file + ": stored " + std::to_string(s.readings) + " readings of logger " +
                  s.serial + " as read-out " + std::to_string(s.readout_id);
  if (s.duplicates) l += ", " + std::to_string(s.duplicates) + " there already";
  if (s.conflicts)
    l += ", " + std::to_string(s.conflicts) + " conflicts (another value stored before; kept)";
  if (s.untimed) l += ", " + std::to_string(s.untimed) + " without a time left out";
  l += ", " + std::to_string(s.events) + " events";
  if (s.decoder_errors) l += ", " + std::to_string(s.decoder_errors) + " errors in the data";
  if (s.partial) l += "; partial read-out";
  return l;
}

}  // namespace qlx::store
