// The store on a real PostgreSQL server (a throwaway cluster): the same overlap cases as on
// SQLite, collectors writing at once, and the server stopped in the middle of an ingest.
// Ends with status 77 (skipped) where the server's programs are not installed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "store/postgres_db.h"
#include "store/store.h"
#include "tests/integration/store/clock_cases.h"
#include "tests/integration/store/excursion_cases.h"
#include "tests/integration/store/memory_cases.h"
#include "tests/integration/store/pg_cluster.h"
#include "tests/integration/store/store_cases.h"
#include "tests/integration/store/verify_cases.h"

namespace qlx::test {
namespace {

namespace fs = std::filesystem;

PgCluster* cluster = nullptr;

class PostgresStore : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = fs::temp_directory_path().string() + "/qlx_store_pg_XXXXXX";
    dir = ::mkdtemp(t.data());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // An empty database, then the store's tables as a first start makes them.
  static std::unique_ptr<store::SqlDb> fresh() {
    store::open_postgres(cluster->uri())
        ->exec("DROP SCHEMA public CASCADE; CREATE SCHEMA public", {});
    return store::store_open(cluster->uri());
  }
  std::string dir;
};

// Runs fn in a child process; its status, and what it wrote into `message`.
struct Child {
  pid_t pid = -1;
  int pipe_r = -1;
};

template <typename F>
Child spawn(F fn) {
  int p[2];
  EXPECT_EQ(::pipe(p), 0);
  Child c;
  c.pid = ::fork();
  if (c.pid == 0) {
    ::close(p[0]);
    std::string msg;
    int status = fn(msg);
    if (!msg.empty() && ::write(p[1], msg.data(), msg.size()) < 0) status = 99;
    ::_exit(status);
  }
  ::close(p[1]);
  c.pipe_r = p[0];
  return c;
}

int wait_child(Child& c, std::string& message) {
  char buf[4096];
  ssize_t n;
  while ((n = ::read(c.pipe_r, buf, sizeof buf)) > 0) message.append(buf, size_t(n));
  ::close(c.pipe_r);
  int st = 0;
  ::waitpid(c.pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST_F(PostgresStore, OverlapsAndRepeatsCollapseIntoOneSeries) {
  overlap_table(fresh, dir);
}

// Three collectors store at once into a new server: two of them heard the same logger, each
// also has one of its own. The tables are made once, nothing is stored twice, no one fails.
TEST_F(PostgresStore, VerifyFindsEachTampering) {
  verify_table(fresh, dir);
}

TEST_F(PostgresStore, ExcursionOutOfReachIsFoundOnce) {
  auto db = fresh();
  excursion_goal(*db, dir);
}

TEST_F(PostgresStore, MemoryFiguresCompletenessAndWrapWarning) {
  auto db = fresh();
  memory_and_completeness(*db, dir);
}

TEST_F(PostgresStore, ChangedSettingsAreAudited) {
  auto db = fresh();
  settings_changes_audited(*db);
}

TEST_F(PostgresStore, DriftingClockGetsCorrectedTimes) {
  auto db = fresh();
  drift_goal(*db, dir);
}

TEST_F(PostgresStore, ThreeCollectorsAtOnce) {
  store::open_postgres(cluster->uri())
      ->exec("DROP SCHEMA public CASCADE; CREATE SCHEMA public", {});
  const uint32_t P = 30;
  std::vector<std::vector<std::string>> files(3);
  for (int c = 0; c < 3; ++c) {
    std::string d = dir + "/site" + std::to_string(c);
    char own[8];
    std::snprintf(own, sizeof own, "00B10%d", c);
    for (int k = 0; k < 4; ++k) {
      // The shared logger: each site's read-outs overlap the next site's by half.
      uint32_t first = kBaseRtc + uint32_t(k * 3000 + c * 1000) * P;
      files[size_t(c)].push_back(write_readout(
          d, "00A101_site" + std::to_string(c) + "_" + std::to_string(k),
          made_recording({first, 2000, P, 4, 0}), {{"interface", "site " + std::to_string(c)}}));
      files[size_t(c)].push_back(write_readout(d, std::string(own) + "_" + std::to_string(k),
                                               made_recording({first, 2000, P, 3, 0}), {}));
    }
  }
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<Child> kids;
  for (int c = 0; c < 3; ++c)
    kids.push_back(spawn([&, c](std::string& msg) {
      ::close(go[1]);
      char b;
      if (::read(go[0], &b, 1) < 0) return 98;  // all start together
      try {
        auto db = store::store_open(cluster->uri());
        for (const std::string& f : files[size_t(c)]) {
          store::IngestSummary s = ingest(*db, f);
          if (s.conflicts) msg += f + ": conflicts\n";
        }
      } catch (const store::StoreError& e) {
        msg += e.what();
        return 1;
      }
      return msg.empty() ? 0 : 2;
    }));
  ::close(go[0]);
  ::close(go[1]);  // the end of the pipe is the start signal
  for (Child& k : kids) {
    std::string msg;
    EXPECT_EQ(wait_child(k, msg), 0) << msg;
  }
  auto db = store::store_open(cluster->uri());
  EXPECT_EQ(count_of(*db, "SELECT count(*) FROM store_schema"), 1);
  EXPECT_EQ(count_of(*db, "SELECT count(*) FROM readouts"), 24);
  EXPECT_EQ(count_of(*db, "SELECT count(*) FROM loggers"), 4);
  // The shared logger: 13000 periods from the first site's first reading to the last site's
  // last, four channels.
  EXPECT_EQ(count_of(*db,
                     "SELECT count(*) FROM readings r JOIN loggers l USING (logger_id) "
                     "WHERE l.serial = '00A101'"),
            int64_t(13000) * 4);
  EXPECT_EQ(count_of(*db, "SELECT sum(readings) FROM readouts"),
            count_of(*db, "SELECT count(*) FROM readings"));
  EXPECT_EQ(count_of(*db,
                     "SELECT count(*) FROM readings WHERE value <> 10 + (channel - 1) + "
                     "(t - " +
                         std::to_string(utc_of(kBaseRtc)) + ") / 60 / 4.0"),
            0);
}

// The server goes away while the readings stream in: the ingest fails naming the server,
// nothing of it is stored, and the next run stores it whole.
TEST_F(PostgresStore, ServerStoppedInTheMiddleOfAnIngest) {
  fresh();
  std::string big = write_readout(dir, "00A102_20261201_120000",
                                  made_recording({kBaseRtc, 300000, 30, 8, 0}), {});
  std::string small =
      write_readout(dir, "00A101_20261201_120000", made_recording({kBaseRtc, 10, 30, 2, 0}), {});
  ingest(*store::store_open(cluster->uri()), small);
  Child kid = spawn([&](std::string& msg) {
    try {
      ingest(*store::store_open(cluster->uri()), big);
    } catch (const store::StoreError& e) {
      msg = e.what();
      return 1;
    }
    return 0;
  });
  // Stopped once the readings are on their way.
  bool copying = false;
  {
    auto watch = store::open_postgres(cluster->uri());
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!copying && std::chrono::steady_clock::now() < until) {
      copying = count_of(*watch,
                         "SELECT count(*) FROM pg_stat_activity WHERE query LIKE "
                         "'COPY %' AND state = 'active'") > 0;
      if (!copying) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  cluster->stop();
  std::string msg;
  int status = wait_child(kid, msg);
  ASSERT_TRUE(copying) << "the ingest did not reach its readings: " << msg;
  EXPECT_EQ(status, 1);
  std::string server = "PostgreSQL server '127.0.0.1:" + std::to_string(cluster->port()) + "'";
  EXPECT_NE(msg.find(server), std::string::npos) << msg;

  // Away at start: the message names it, without a password.
  std::string away;
  try {
    store::store_open("postgresql://qlx:secret@127.0.0.1:" + std::to_string(cluster->port()) +
                      "/postgres");
  } catch (const store::StoreError& e) {
    away = e.what();
  }
  EXPECT_NE(away.find("can't reach the " + server), std::string::npos) << away;
  EXPECT_EQ(away.find("secret"), std::string::npos) << away;

  std::string error;
  ASSERT_TRUE(cluster->restart(error)) << error;
  auto db = store::store_open(cluster->uri());
  EXPECT_EQ(count_of(*db, "SELECT count(*) FROM readouts"), 1);
  EXPECT_EQ(count_of(*db, "SELECT count(*) FROM readings"), 20);
  EXPECT_EQ(ingest(*db, big).readings, 300000 * 8);
}

}  // namespace
}  // namespace qlx::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qlx::test::PgCluster::programs().empty()) {
    std::printf("skipped: the PostgreSQL server programs (initdb, pg_ctl) are not installed\n");
    return 77;
  }
  qlx::test::PgCluster pg;
  std::string error;
  if (!pg.start(error)) {
    std::fprintf(stderr, "can't start a PostgreSQL cluster: %s\n", error.c_str());
    return 1;
  }
  qlx::test::cluster = &pg;
  return RUN_ALL_TESTS();
}
