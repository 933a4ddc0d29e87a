/*
 * Runs store verification against a table of damages, each on its own new store holding three
 * read-outs of one logger. The store is checked before the damage, to prove the starting point,
 * and again after it, when a reported problem must contain the expected text. Two more stores
 * follow: one is taken back to an older schema and upgraded, the other tries to rewrite its audit
 * trail.
 */
#pragma once
// verify on both back ends: a clean store passes; an edited reading, a deleted read-out, a
// changed file and a missing one are each found, and the audit trail cannot be rewritten.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "store/store_schema.h"
#include "store/verify_chain.h"
#include "tests/integration/store/store_cases.h"

namespace qlx::test {

// `act` gets the open store and the paths of its read-out files in ingest order. A null `found`
// marks the case that must stay free of problems.
struct Tampering {
  const char* what;
  std::function<void(store::SqlDb&, const std::vector<std::string>&)> act;
  const char* found;  // a part of the problem's text
};

// `fresh` must give an empty store at each call: the SQL below counts on read-out ids 1 to 3, and
// the checks on exactly 60 readings.
inline void verify_table(const FreshStore& fresh, const std::string& dir) {
  const std::vector<Tampering> cases = {
      {"nothing done", [](store::SqlDb&, const std::vector<std::string>&) {}, nullptr},
      {"a reading edited by SQL",
       [](store::SqlDb& db, const std::vector<std::string>&) {
         // One value changes and the count stays at 60, so counting rows cannot find it.
         db.exec(
             "UPDATE readings SET value = value + 0.5 WHERE t = (SELECT max(t) FROM "
             "readings) AND channel = 1",
             {});
       },
       "were changed, added or removed"},
      {"a reading added by SQL",
       [](store::SqlDb& db, const std::vector<std::string>&) {
         // Readings are 30 s apart, so t + 1 is free and lies inside the first read-out's span.
         db.exec(
             "INSERT INTO readings (logger_id, t, channel, value, readout_id) SELECT "
             "logger_id, t + 1, channel, value, readout_id FROM readings WHERE t = (SELECT "
             "min(t) FROM readings) AND channel = 1",
             {});
       },
       "were changed, added or removed"},
      // Beyond its read-out's span, a reading is met where other read-outs' readings are read.
      {"a reading added by SQL a day later",
       [](store::SqlDb& db, const std::vector<std::string>&) {
         db.exec(
             "INSERT INTO readings (logger_id, t, channel, value, readout_id) SELECT "
             "logger_id, t + 86400, channel, value, readout_id FROM readings WHERE t = (SELECT "
             "min(t) FROM readings) AND channel = 1",
             {});
       },
       "were changed, added or removed"},
      {"a reading added by SQL to a logger without read-outs",
       [](store::SqlDb& db, const std::vector<std::string>&) {
         // The store has one logger, so logger_id + 7 has no read-outs, though the copied
         // readout_id still names a stored one.
         db.exec(
             "INSERT INTO readings (logger_id, t, channel, value, readout_id) SELECT "
             "logger_id + 7, t, channel, value, readout_id FROM readings WHERE t = (SELECT "
             "min(t) FROM readings) AND channel = 1",
             {});
       },
       "were changed, added or removed"},
      {"a read-out deleted with its readings",
       [](store::SqlDb& db, const std::vector<std::string>&) {
         // No row of read-out 2 is left behind; the gap between 1 and 3 has to give it away.
         db.exec("DELETE FROM events WHERE readout_id = 2", {});
         db.exec("DELETE FROM readings WHERE readout_id = 2", {});
         db.exec("DELETE FROM readouts WHERE readout_id = 2", {});
       },
       "chain of read-outs is broken"},
      {"a read-out deleted, its readings left",
       [](store::SqlDb& db, const std::vector<std::string>&) {
         // Read-out 3 is the last, so no later one follows it; its 20 orphaned readings must
         // reveal the deletion.
         db.exec("DELETE FROM events WHERE readout_id = 3", {});
         db.exec("DELETE FROM readouts WHERE readout_id = 3", {});
       },
       "come from no stored read-out"},
      {"a read-out's record changed",
       [](store::SqlDb& db, const std::vector<std::string>&) {
         db.exec("UPDATE readouts SET sha256 = 'x' || sha256 WHERE readout_id = 1", {});
       },
       "its record in the store was changed"},
      {"a read-out file changed",
       [](store::SqlDb&, const std::vector<std::string>& files) {
         // Appending keeps the old bytes, and the temporary stream closes at the end of the
         // statement, so the extra byte is on disk before verification.
         std::ofstream(files[1], std::ios::app | std::ios::binary) << '\0';
       },
       "was changed: its SHA-256"},
      {"a read-out file removed",
       [](store::SqlDb&, const std::vector<std::string>& files) {
         std::filesystem::remove(files[2]);
       },
       "is missing"},
  };
  int n = 0;
  for (const Tampering& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<store::SqlDb> db = fresh();
    std::string d = dir + "/verify" + std::to_string(++n);
    std::vector<std::string> files;
    for (int k = 0; k < 3; ++k) {
      // Each recording lasts 10 x 30 = 300 s and the next starts 300 s later, so none overlap: 3 x
      // 10 times x 2 channels = 60 readings.
      files.push_back(write_readout(d, "00A151_2026120" + std::to_string(k + 1) + "_120000",
                                    made_recording({kBaseRtc + uint32_t(k) * 300, 10, 30, 2, 0}),
                                    {}));
      ASSERT_GT(ingest(*db, files.back()).readings, 0);
    }
    store::VerifyReport clean = store::verify_store(*db, "00A151");
    // The message is evaluated only on failure, when problems[0] exists.
    EXPECT_TRUE(clean.problems.empty()) << clean.problems[0].what;
    EXPECT_EQ(clean.readouts, 3);
    EXPECT_EQ(clean.readings, 60);
    EXPECT_EQ(clean.chain_head.size(), 64u);
    c.act(*db, files);
    // No serial is given this time, so the check is not limited to 00A151 and can meet readings
    // put under another logger_id.
    store::VerifyReport r = store::verify_store(*db);
    if (!c.found) {
      EXPECT_TRUE(r.problems.empty());
      EXPECT_EQ(r.chain_head, clean.chain_head);
      continue;
    }
    bool seen = false;
    std::string all;
    for (const auto& p : r.problems) {
      all += p.what + "\n";
      // One damage may raise several problems; a single match is enough, and the rest go into the
      // failure message.
      seen |= p.what.find(c.found) != std::string::npos;
    }
    EXPECT_TRUE(seen) << all;
  }
  // A store from before the read-outs kept the span of their readings gets them on upgrade,
  // the same as ingest gives, and verifies as before.
  {
    std::unique_ptr<store::SqlDb> db = fresh();
    for (int k = 0; k < 3; ++k)
      ingest(*db,
             write_readout(dir + "/upgrade", "00A151_2026120" + std::to_string(k + 1) + "_120000",
                           made_recording({kBaseRtc + uint32_t(k) * 300, 10, 30, 2, 0}), {}));
    auto spans = [&] {
      std::string s;
      for (const auto& r : db->query(
               "SELECT readout_id, rows_first_t, rows_last_t FROM readouts ORDER BY readout_id",
               {}))
        s += store::as_text(r[0]) + ":" + store::as_text(r[1]) + "-" + store::as_text(r[2]) + " ";
      return s;
    };
    std::string sealed = spans();
    std::string head = store::verify_store(*db).chain_head;
    // Spans and chain head are taken before this step, because dropping the columns destroys the
    // values that the upgrade must work out again.
    db->exec(
        "ALTER TABLE readouts DROP COLUMN rows_first_t; ALTER TABLE readouts DROP COLUMN "
        "rows_last_t; UPDATE store_schema SET version = 6",
        {});
    store::schema_ready(*db);
    EXPECT_EQ(spans(), sealed);
    store::VerifyReport r = store::verify_store(*db, {}, 1);
    EXPECT_TRUE(r.problems.empty()) << r.problems[0].what;
    EXPECT_EQ(r.chain_head, head);
  }
  // The audit trail: each ingest once, and no rewriting it.
  std::unique_ptr<store::SqlDb> db = fresh();
  std::string f = write_readout(dir + "/audit", "00A151_20261201_120000",
                                made_recording({kBaseRtc, 10, 30, 2, 0}), {});
  ingest(*db, f);
  // The same file a second time must add no audit entry.
  ingest(*db, f);
  EXPECT_EQ(count_of(*db, "SELECT count(*) FROM audit WHERE kind = 'ingest'"), 1);
  EXPECT_THROW(db->exec("UPDATE audit SET text = 'nothing'", {}), store::StoreError);
  EXPECT_THROW(db->exec("DELETE FROM audit", {}), store::StoreError);
}

}  // namespace qlx::test
