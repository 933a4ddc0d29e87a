#pragma once
// On both back ends: what the store learns of a logger's memory from its read-outs (size, read
// position, fill rate, bytes per reading), the completeness of a history with a wrap and a
// partial read-out, the wrap date and warning from those figures, and changed settings in the
// audit trail.
#include <gtest/gtest.h>

#include "store/completeness_query.h"
#include "store/logger_memory.h"
#include "store/readout_source.h"
#include "store/settings_audit.h"
#include "store/store_queries.h"
#include "tests/integration/store/store_cases.h"

namespace qlx::test {

inline void memory_and_completeness(store::SqlDb& db, const std::string& dir) {
  const std::string d = dir + "/data/00A151/raw";
  // Readings k = first .. first + count - 1 at 60 s; memory addresses and read-out times as
  // the read-out records give them.
  struct Readout {
    const char* name;
    int first, count;
    int64_t start, end;
    const char* end_time;
    const char* result;
  };
  const std::vector<Readout> readouts = {
      {"00A151_a", 0, 40, 0, 4000, "2026-12-18T08:00:00Z", "complete"},
      // 40..49 overwritten before this read-out came.
      {"00A151_b", 50, 40, 4000, 8000, "2026-12-18T09:00:00Z", "complete"},
      {"00A151_c", 90, 10, 8000, 9000, "2026-12-18T10:10:00Z", "partial"},
      // 100..109 behind the partial read-out's end; 2400 bytes in 1200 s.
      {"00A151_d", 110, 20, 9000, 11400, "2026-12-18T10:30:00Z", "complete"},
  };
  std::vector<std::string> paths;
  for (const Readout& r : readouts)
    paths.push_back(write_readout(
        d, r.name, made_recording({kBaseRtc + uint32_t(r.first) * 30, r.count, 30, 2, 0}),
        {{"start_address", r.start},
         {"end_address", r.end},
         {"end_time", r.end_time},
         {"result", r.result},
         {"memory_bytes", 2400},
         {"written_bytes", r.end}}));
  // The oldest last: a late catch-up must not move the figures back.
  for (size_t i : {1, 2, 3, 0}) ASSERT_GT(ingest(db, paths[i]).readings, 0) << paths[i];

  int64_t id = store::logger_id_of(db, "00A151");
  std::optional<store::MemoryFigures> m = store::memory_figures(db, id);
  ASSERT_TRUE(m);
  const int64_t at = *store::parse_iso_utc("2026-12-18T10:30:00Z");
  EXPECT_EQ(m->size_bytes, 2400);
  EXPECT_EQ(m->read_bytes, 11400);
  EXPECT_EQ(m->at, at);
  EXPECT_DOUBLE_EQ(m->fill_bytes_per_s, 2.0);
  EXPECT_DOUBLE_EQ(m->bytes_per_reading, 120.0);

  store::Completeness c =
      store::completeness(store::completeness_history(db, id, std::nullopt), {}, {});
  ASSERT_EQ(c.missing.size(), 2u);
  EXPECT_EQ(c.missing[0].missing, 10);
  EXPECT_STREQ(store::gap_cause_name(c.missing[0].cause),
               store::gap_cause_name(store::GapCause::Wrapped));
  EXPECT_EQ(c.missing[1].missing, 10);
  EXPECT_STREQ(store::gap_cause_name(c.missing[1].cause),
               store::gap_cause_name(store::GapCause::Partial));
  EXPECT_EQ(c.stored, 110);
  EXPECT_EQ(c.promised, 130);
  // 2400 bytes at 2 bytes a second from the last read-out, without --capacity.
  EXPECT_EQ(c.wrap_at, at + 1200);

  // Collections 3600, 4200 and 1200 s apart: the next one is due 3600 s after the last, 2400 s
  // after the wrap: 4800 bytes, 40 readings of 120.
  std::vector<int64_t> times = store::readout_times(db, id);
  std::optional<int64_t> cadence = store::collection_cadence(times);
  ASSERT_TRUE(cadence);
  EXPECT_EQ(*cadence, 3600);
  auto w = store::wrap_warning(*m, times.back() + *cadence, "00A151");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->at, at + 1200);
  EXPECT_EQ(w->readings_at_risk, 40);
  EXPECT_NE(w->message.find("00A151"), std::string::npos) << w->message;

  // A full read-out of a memory that went round: its addresses run to 10 000, but it read
  // the 2000 bytes the memory holds.
  std::string full = write_readout(dir + "/data/00A153/raw", "00A153_full",
                                   made_recording({kBaseRtc, 20, 30, 2, 0}),
                                   {{"end_address", 10000}, {"memory_bytes", 2000}});
  ASSERT_GT(ingest(db, full).readings, 0);
  std::optional<store::MemoryFigures> wrapped =
      store::memory_figures(db, store::logger_id_of(db, "00A153"));
  ASSERT_TRUE(wrapped);
  EXPECT_DOUBLE_EQ(wrapped->bytes_per_reading, 100.0);
  EXPECT_EQ(wrapped->fill_bytes_per_s, 0);  // one read-out measures no rate
}

inline void settings_changes_audited(store::SqlDb& db) {
  db.exec("INSERT INTO loggers (serial) VALUES ('00A152')", {});
  int64_t id = store::logger_id_of(db, "00A152");
  DNode before;
  before.user.periode_2sec = 300;
  std::snprintf(before.user.loggername, sizeof before.user.loggername, "Cold room");
  before.os.anz_lkan = 1;
  before.channel[0].action = ACTION_LOG | ACTION_ALARM;
  before.channel[0].alarm_hi = 8;
  DNode after = before;
  after.user.periode_2sec = 150;
  after.channel[0].alarm_hi = 9;
  auto settings = [&](int64_t t, const DNode& n) {
    return store::settings_after_ingest(db, id, t, 1000 + t, store::settings_of(n), "f.qlb");
  };
  auto audited = [&] { return count_of(db, "SELECT count(*) FROM audit WHERE kind = 'settings'"); };
  EXPECT_TRUE(settings(10, before).empty());  // the first set seen is no change
  EXPECT_TRUE(settings(20, before).empty());
  EXPECT_EQ(audited(), 0);
  std::vector<std::string> changed = settings(30, after);
  EXPECT_EQ(changed,
            (std::vector<std::string>{"channel 1 high limit 8 -> 9", "period 600 s -> 300 s"}));
  ASSERT_EQ(audited(), 1);
  std::string text =
      store::as_text(db.query("SELECT text FROM audit WHERE kind = 'settings'", {}).at(0).at(0));
  EXPECT_NE(text.find("period 600 s -> 300 s"), std::string::npos) << text;
  // An older read-out stored late, and the same set again: nothing new.
  EXPECT_TRUE(settings(25, before).empty());
  EXPECT_TRUE(settings(40, after).empty());
  EXPECT_EQ(audited(), 1);
  // A channel more, and back.
  DNode more = after;
  more.os.anz_lkan = 2;
  EXPECT_EQ(settings(50, more).size(), 7u);  // the count and the new channel's six settings
  EXPECT_EQ(audited(), 2);
  EXPECT_THROW(db.exec("DELETE FROM audit WHERE kind = 'settings'", {}), store::StoreError);
}

}  // namespace qlx::test
