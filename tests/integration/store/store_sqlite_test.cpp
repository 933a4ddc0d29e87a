// The store on SQLite: overlaps and repeats, the faults that must lose nothing, and a killed
// ingest.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "store/sqlite_db.h"
#include "store/store.h"
#include "store/store_queries.h"
#include "tests/integration/store/clock_cases.h"
#include "tests/integration/store/excursion_cases.h"
#include "tests/integration/store/memory_cases.h"
#include "tests/integration/store/store_cases.h"
#include "tests/integration/store/verify_cases.h"

namespace qlx::test {
namespace {

namespace fs = std::filesystem;

class SqliteStore : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = fs::temp_directory_path().string() + "/qlx_store_test_XXXXXX";
    dir = ::mkdtemp(t.data());
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
  std::unique_ptr<store::SqlDb> open(const std::string& name = "s.sqlite", int wait_s = 30) {
    return store::store_open(dir + "/" + name, wait_s);
  }
  static std::string bytes_of(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // The message of the StoreError that `fn` throws; empty when it throws none.
  template <typename F>
  static std::string error_of(F fn) {
    try {
      fn();
    } catch (const store::StoreError& e) {
      return e.what();
    }
    return {};
  }
  std::string dir;
};

TEST_F(SqliteStore, OverlapsAndRepeatsCollapseIntoOneSeries) {
  int n = 0;
  overlap_table([&] { return open("case" + std::to_string(++n) + ".sqlite"); }, dir);
}

TEST_F(SqliteStore, VerifyFindsEachTampering) {
  int n = 0;
  verify_table([&] { return open("verify" + std::to_string(++n) + ".sqlite"); }, dir);
}

TEST_F(SqliteStore, ExcursionOutOfReachIsFoundOnce) {
  auto db = open();
  excursion_goal(*db, dir);
}

TEST_F(SqliteStore, MemoryFiguresCompletenessAndWrapWarning) {
  auto db = open();
  memory_and_completeness(*db, dir);
}

TEST_F(SqliteStore, ChangedSettingsAreAudited) {
  auto db = open();
  settings_changes_audited(*db);
}

TEST_F(SqliteStore, DriftingClockGetsCorrectedTimes) {
  auto db = open();
  drift_goal(*db, dir);
}

TEST_F(SqliteStore, FaultsAreRefusedAndLoseNothing) {
  std::string good = write_readout(dir + "/in", "00A101_20261201_120000",
                                   made_recording({kBaseRtc, 10, 30, 2, 0}), {});
  // A file that is no database, and one whose pages are damaged: never replaced or emptied.
  std::string junk = dir + "/junk.sqlite";
  std::ofstream(junk) << std::string(8192, 'x');
  std::string msg = error_of([&] { open("junk.sqlite"); });
  EXPECT_NE(msg.find("is damaged"), std::string::npos) << msg;
  EXPECT_NE(msg.find("ingest --pending"), std::string::npos) << msg;
  EXPECT_EQ(bytes_of(junk), std::string(8192, 'x'));
  {
    auto db = open("torn.sqlite");
    ingest(*db, good);
  }
  std::string torn = dir + "/torn.sqlite";
  {
    std::string b = bytes_of(torn);
    ASSERT_GT(b.size(), 8192u);
    std::fstream f(torn, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4096);  // the second page, header and all
    f << std::string(4096, '\x55');
  }
  std::string before = bytes_of(torn);
  msg = error_of([&] { open("torn.sqlite"); });
  EXPECT_NE(msg.find("is damaged"), std::string::npos) << msg;
  EXPECT_EQ(bytes_of(torn), before);

  // A store of a newer program is refused as it is.
  {
    auto db = open("newer.sqlite");
    db->exec("UPDATE store_schema SET version = 99", {});
  }
  before = bytes_of(dir + "/newer.sqlite");
  msg = error_of([&] { open("newer.sqlite"); });
  EXPECT_NE(msg.find("schema version 99"), std::string::npos) << msg;
  EXPECT_EQ(bytes_of(dir + "/newer.sqlite"), before);

  auto db = open();
  // A record whose SHA-256 is not its file's; a read-out the decoder cannot read.
  std::string changed =
      write_readout(dir + "/in", "00A101_20261201_130000", made_recording({kBaseRtc, 12, 30, 2, 0}),
                    {{"sha256", std::string(64, '0')}});
  msg = error_of([&] { ingest(*db, changed); });
  EXPECT_NE(msg.find("is not the file its record describes"), std::string::npos) << msg;
  std::string empty = write_readout(dir + "/in", "00A101_20261201_140000", {}, {});
  msg = error_of([&] { ingest(*db, empty); });
  EXPECT_NE(msg.find("not stored"), std::string::npos) << msg;
  std::string unknown = write_readout(dir + "/in", "readout", made_recording({}), {}, false);
  msg = error_of([&] { ingest(*db, unknown); });
  EXPECT_NE(msg.find("the logger is not known"), std::string::npos) << msg;
  EXPECT_EQ(count_of(*db, "SELECT count(*) FROM readouts"), 0);
  EXPECT_EQ(count_of(*db, "SELECT count(*) FROM readings"), 0);

  // A second writer waits, and gives up with a clear message after its limit.
  auto other = open("s.sqlite", 1);
  db->begin_write(1);
  msg = error_of([&] { ingest(*other, good); });
  EXPECT_NE(msg.find("is locked by another program"), std::string::npos) << msg;
  db->rollback();
  EXPECT_TRUE(ingest(*other, good).readings > 0);
  other.reset();
  db.reset();

  // A read-only store still answers queries and says why it stores nothing.
  if (::geteuid() != 0) {
    ::chmod((dir + "/s.sqlite").c_str(), 0444);
    auto ro = open();
    EXPECT_EQ(store::query_loggers(*ro).size(), 1u);
    msg = error_of([&] { ingest(*ro, changed); });
    EXPECT_NE(msg.find("read-only"), std::string::npos) << msg;
  }
}

// The process is killed in the middle of a long ingest: the store is as before, and the next
// run stores the file whole.
TEST_F(SqliteStore, KilledIngestLeavesTheStoreAsBefore) {
  std::string small = write_readout(dir + "/in", "00A101_20261201_120000",
                                    made_recording({kBaseRtc, 10, 30, 2, 0}), {});
  // Many readings: the ingest runs long enough to be caught halfway.
  std::string big = write_readout(dir + "/in", "00A102_20261201_120000",
                                  made_recording({kBaseRtc, 400000, 30, 8, 0}), {});
  {
    auto db = open();
    ingest(*db, small);
  }
  std::string wal = dir + "/s.sqlite-wal";
  std::error_code ec;
  uintmax_t wal_before = fs::exists(wal) ? fs::file_size(wal, ec) : 0;
  pid_t pid = ::fork();
  if (pid == 0) {
    auto db = open();
    ingest(*db, big);
    ::_exit(0);
  }
  // Killed once the transaction has spilled pages into the log.
  bool caught = false;
  for (int i = 0; i < 60000 && !caught; ++i) {
    uintmax_t size = fs::exists(wal, ec) ? fs::file_size(wal, ec) : 0;
    if (size > wal_before + (4u << 20)) caught = true;
    int st;
    if (!caught && ::waitpid(pid, &st, WNOHANG) == pid) break;
    if (!caught) ::usleep(1000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ASSERT_TRUE(caught) << "the ingest ended before it could be killed";
  auto db = open();
  EXPECT_EQ(count_of(*db, "SELECT count(*) FROM readouts"), 1);
  EXPECT_EQ(count_of(*db, "SELECT count(*) FROM readings"), 20);
  EXPECT_EQ(count_of(*db, "SELECT count(*) FROM loggers"), 1);
  store::IngestSummary again = ingest(*db, big);
  EXPECT_EQ(again.readings, 400000 * 8);
}

}  // namespace
}  // namespace qlx::test
