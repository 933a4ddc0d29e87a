// The shell's read-out into the store on a simulated logger that keeps recording: a full
// read-out and an incremental one after it, stored as they finish, hold the readings of one
// full read-out taken afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "common/core/config.h"
#include "store/store.h"
#include "store/store_queries.h"
#include "tests/fixtures/sim_world.h"
#include "workflows/identify.h"
#include "workflows/readout.h"

namespace qlx::test {
namespace {

constexpr uint32_t CHAIN = 0x00A105;

nlohmann::json chain_world() {
  nlohmann::json w = SimWorld::builtin_world();
  nlohmann::json temp = {{"type", 2}, {"unit", "oC"}, {"base", 21.0}, {"swing", 3.0}};
  nlohmann::json hum = {{"type", 3}, {"unit", "%rH"}, {"base", 55.0}, {"swing", 12.0}};
  // A reading every 2 s of its clock, a housekeeping record every fourth, recording on while
  // it is read: an incremental read-out begins inside a cycle.
  w["devices"] = {{{"kind", "logger"},
                   {"serial", CHAIN},
                   {"net", 1},
                   {"name", "Chain"},
                   {"device_type", 210},
                   {"channels", {temp, hum}},
                   {"memory_size", 262144},
                   {"fill", 6000},
                   {"read_pos", 0},
                   {"period_2sec", 1},
                   {"hkd_reload", 4},
                   {"record_live", true},
                   {"signal", {210, 150}}}};
  return w;
}

std::string series_of(const std::string& db_path, int64_t to) {
  auto db = store::store_open(db_path);
  std::string out = db_path + ".csv";
  FILE* f = std::fopen(out.c_str(), "wb");
  store::SeriesQuery q;
  q.serial = "00A105";
  q.to = to;
  // The simulated clock runs on the world's scaled time, the PC's on real time: by the
  // logger's own clock the two stores must agree.
  q.logger_time = true;
  EXPECT_GT(store::write_series(*db, q, f), 0);
  std::fclose(f);
  std::ifstream in(out);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

uint32_t fill_of(SimWorld& w) {
  uint32_t fill = 0;
  w.with_logger(CHAIN, [&](sim::SimLogger& l) { fill = l.memory().fill(); });
  return fill;
}

// Waits (real time, generously) until the logger has recorded `bytes` more.
void wait_recorded(SimWorld& w, uint32_t bytes) {
  uint32_t from = fill_of(w);
  for (int i = 0; i < 6000 && fill_of(w) < from + bytes; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GE(fill_of(w), from + bytes);
}

TEST(WorkflowsStore, ChainOfReadoutsMatchesOneFullReadout) {
  SimWorld world(chain_world());
  ASSERT_TRUE(world.wait_for_devices(1));
  ScriptedHost& host = world.host;
  std::string chain = world.home + "/chain.sqlite", full = world.home + "/full.sqlite";
  auto readout = [&](int answer) {
    host.reset();
    EXPECT_TRUE(world.choose(CHAIN));
    EXPECT_EQ(identify_device(host), 1) << ::testing::PrintToString(host.history);
    host.upload_answers = {answer};
    ReadoutRecord rec = upload_device(host);
    EXPECT_TRUE(rec.written && rec.complete) << ::testing::PrintToString(host.history);
    return rec;
  };
  config().conv_bits = 0;
  config().store = chain;
  ReadoutRecord first = readout(UPLOAD_FULL);
  EXPECT_TRUE(host.has_line("Store: " + std::filesystem::path(first.path).filename().string() +
                            ": stored "))
      << ::testing::PrintToString(host.history);
  wait_recorded(world, 600);
  ReadoutRecord inc = readout(UPLOAD_INCREMENTAL);
  EXPECT_EQ(inc.start, first.end);
  wait_recorded(world, 300);
  config().store = full;
  ReadoutRecord all = readout(UPLOAD_FULL);
  EXPECT_EQ(all.start, 0);
  config().store.clear();

  auto db = store::store_open(chain);
  auto one = [&](const std::string& sql) { return store::as_int(db->query(sql, {}).at(0).at(0)); };
  int64_t last = one("SELECT max(t) FROM readings");
  EXPECT_EQ(one("SELECT count(*) FROM readouts"), 2);
  // The first read-out's last reading and the incremental one's first new reading.
  int64_t first_end = one("SELECT max(t) FROM readings WHERE readout_id = 1");
  int64_t inc_begin = one("SELECT min(t) FROM readings WHERE readout_id = 2");
  auto lines = [](const std::string& text) {
    std::vector<std::string> v;
    for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
      v.push_back(text.substr(at, nl - at));
    return v;
  };
  std::vector<std::string> a = lines(series_of(chain, last + 1)),
                           b = lines(series_of(full, last + 1));
  EXPECT_GT(a.size(), 100u);
  // The incremental read-out is decoded on from the stored one it continues, so the chain
  // holds every reading of the full read-out, each once.
  EXPECT_EQ(a, b);
  std::set<std::string> once(a.begin(), a.end());
  EXPECT_EQ(once.size(), a.size());
  (void)first_end;
  (void)inc_begin;

  // Each identify left the logger clock's offset beside the read-outs; each ingest took the
  // contacts so far and corrected every reading by them.
  std::ifstream log(config().data_dir + "/00A105/clock_contacts.jsonl");
  std::vector<nlohmann::json> contacts;
  for (std::string l; std::getline(log, l);) contacts.push_back(nlohmann::json::parse(l));
  ASSERT_EQ(contacts.size(), 3u);
  for (const auto& j : contacts) {
    EXPECT_EQ(j.value("kind", ""), "identify");
    EXPECT_EQ(j.value("serial", ""), "00A105");
    std::string sync = j.value("pc_clock_synchronised", "");
    EXPECT_TRUE(sync == "yes" || sync == "no" || sync == "unknown") << sync;
  }
  EXPECT_EQ(store::as_int(db->query("SELECT count(*) FROM clock_contacts", {}).at(0).at(0)), 2);
  EXPECT_EQ(
      store::as_int(
          db->query("SELECT count(*) FROM readings WHERE t_corrected IS NULL", {}).at(0).at(0)),
      0);
}

}  // namespace
}  // namespace qlx::test
