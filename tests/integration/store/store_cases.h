#pragma once
// The cases both back ends must pass alike; each test program gives them a fresh store.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/formats/d_node.h"
#include "common/formats/readout_decoder.h"
#include "store/readout_ingest.h"
#include "store/sql_db.h"
#include "tests/integration/store/readout_maker.h"

namespace qlx::test {

using FreshStore = std::function<std::unique_ptr<store::SqlDb>()>;

inline int64_t count_of(store::SqlDb& db, const std::string& sql) {
  return store::as_int(db.query(sql, {}).at(0).at(0));
}

inline store::IngestSummary ingest(store::SqlDb& db, const std::string& path) {
  ParState ps;
  Decoder dec(ps);
  return store::ingest_readout(db, dec, path);
}

struct Step {
  std::string name;  // file name without .qlb
  MadeReadout made;
  nlohmann::json record;  // fields over the defaults
  // What the ingest says: new readings, duplicates, conflicts, stored before.
  int64_t readings, duplicates, conflicts;
  bool already = false;
};

struct OverlapCase {
  const char* what;
  std::vector<Step> steps;
  int64_t stored;  // readings in the store at the end
};

// Overlapping and repeated read-outs collapse into one series; a different value at a stored
// key keeps the first one and is counted.
inline void overlap_table(const FreshStore& fresh, const std::string& dir) {
  const uint32_t P = 30;
  MadeReadout first10{kBaseRtc, 10, P, 2, 0};
  MadeReadout later6{kBaseRtc + 8 * P, 6, P, 2, 0};
  MadeReadout first12{kBaseRtc, 12, P, 2, 0};
  MadeReadout other10{kBaseRtc, 10, P, 2, 1.0f};
  const std::vector<OverlapCase> cases = {
      {"full, then incremental overlapping two readings",
       {{"00A101_20261201_120000", first10, {}, 20, 0, 0},
        {"00A101_20261202_120000", later6, {{"start_address", 400}}, 8, 4, 0}},
       28},
      {"two sites hear the logger; the second a little later",
       {{"00A101_20261201_120000", first10, {{"interface", "site A"}}, 20, 0, 0},
        {"00A101_20261201_120500", first12, {{"interface", "site B"}, {"pc", "pc-b"}}, 4, 20, 0}},
       24},
      {"the same read-out twice, also under another name",
       {{"00A101_20261201_120000", first10, {}, 20, 0, 0},
        {"00A101_20261201_120000", first10, {}, 0, 0, 0, true},
        {"00A101_copy", first10, {{"serial", "00A101"}}, 0, 0, 0, true}},
       20},
      {"same times, other values: the first stay",
       {{"00A101_20261201_120000", first10, {}, 20, 0, 0},
        {"00A101_20261201_130000", other10, {}, 0, 0, 20}},
       20},
      {"a partial read-out stores what it holds",
       {{"00A101_20261201_120000", first10, {{"result", "partial"}}, 20, 0, 0},
        {"00A101_20261201_130000", first12, {}, 4, 20, 0}},
       24},
  };
  int n = 0;
  for (const OverlapCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<store::SqlDb> db = fresh();
    std::string d = dir + "/case" + std::to_string(++n);
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.name);
      std::string path =
          write_readout(d + (s.already ? "/again" : ""), s.name, made_recording(s.made), s.record);
      store::IngestSummary sum = ingest(*db, path);
      EXPECT_EQ(sum.already_stored, s.already);
      EXPECT_EQ(sum.readings, s.readings);
      EXPECT_EQ(sum.duplicates, s.duplicates);
      EXPECT_EQ(sum.conflicts, s.conflicts);
      EXPECT_EQ(sum.untimed, 0);
    }
    EXPECT_EQ(count_of(*db, "SELECT count(*) FROM readings"), c.stored);
    // Every reading has the value of its time, as the first read-out brought it.
    EXPECT_EQ(count_of(*db,
                       "SELECT count(*) FROM readings WHERE value <> 10 + (channel - 1) + "
                       "(t - " +
                           std::to_string(utc_of(kBaseRtc)) + ") / 60 / 4.0"),
              0);
    EXPECT_EQ(count_of(*db, "SELECT count(DISTINCT readout_id) FROM readings"),
              count_of(*db, "SELECT count(*) FROM readouts WHERE readings > 0"));
  }
  // The conflict is an event of the read-out that brought it, and the partial one is marked.
  std::unique_ptr<store::SqlDb> db = fresh();
  std::string d = dir + "/marks";
  ingest(*db, write_readout(d, "00A101_20261201_120000", made_recording(first10),
                            {{"result", "partial"}}));
  ingest(*db, write_readout(d, "00A101_20261201_130000", made_recording(other10), {}));
  EXPECT_EQ(count_of(*db,
                     "SELECT count(*) FROM events e JOIN readouts r USING (readout_id) "
                     "WHERE e.kind = 'conflict' AND r.file_name = "
                     "'00A101_20261201_130000.qlb' AND e.text LIKE '20 readings %'"),
            1);
  EXPECT_EQ(count_of(*db,
                     "SELECT complete FROM readouts WHERE file_name = "
                     "'00A101_20261201_120000.qlb'"),
            0);
  EXPECT_EQ(count_of(*db,
                     "SELECT complete FROM readouts WHERE file_name = "
                     "'00A101_20261201_130000.qlb'"),
            1);
}

}  // namespace qlx::test
