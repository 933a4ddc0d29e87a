#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/core/clock.h"
#include "common/core/sync.h"

namespace qlx {
namespace {

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override { set_time_scale(0.01); }
  void TearDown() override { set_time_scale(1.0); }
};

// Under a scale every span shrinks by the same factor while the program counts stay whole.
TEST_F(ClockTest, ScaleShrinksRealTimeNotProgramTime) {
  double f = time_scale();
  EXPECT_GE(f, 0.01);  // a sanitizer build may slow it down, never past real time
  EXPECT_LE(f, 1.0);
  EXPECT_DOUBLE_EQ(real_ms(12000), 12000 * f);
  EXPECT_EQ(real_ms(-5), 0.0);
  uint64_t t0 = tick_ms();
  sleep_ms(500);
  EXPECT_GE(tick_ms() - t0, 500u);
}

TEST_F(ClockTest, TickNeverRunsBackwardsAcrossScaleChanges) {
  uint64_t last = tick_ms();
  for (double f : {1.0, 0.001, 0.5, 0.01, 1.0}) {
    sleep_ms(2);
    set_time_scale(f);
    uint64_t now = tick_ms();
    EXPECT_GE(now, last) << f;
    last = now;
  }
  set_time_scale(0.0);  // nonsense falls back to real time
  EXPECT_DOUBLE_EQ(time_scale(), 1.0);
}

TEST_F(ClockTest, EventIsAutoResetAndTimesOutInProgramTime) {
  Event e;
  uint64_t t0 = tick_ms();
  EXPECT_EQ(e.wait(300), WaitStatus::Timeout);
  EXPECT_GE(tick_ms() - t0, 300u);

  e.set();
  EXPECT_EQ(e.wait(0), WaitStatus::Signalled);
  EXPECT_EQ(e.wait(0), WaitStatus::Timeout);  // the wait consumed the signal

  e.set();
  e.reset();
  EXPECT_EQ(e.wait(10), WaitStatus::Timeout);

  std::thread t([&] {
    sleep_ms(50);
    e.set();
  });
  EXPECT_EQ(e.wait(WAIT_INFINITE), WaitStatus::Signalled);
  t.join();
}

TEST_F(ClockTest, ThreadsReturnTheirExitCode) {
  std::atomic<int> seen{0};
  int arg = 41;
  ThreadHandle* h = thread_start(
      [&](void* a) {
        seen = *static_cast<int*>(a);
        return 7;
      },
      &arg);
  EXPECT_EQ(thread_wait(h), 7);
  EXPECT_EQ(seen.load(), 41);
  EXPECT_EQ(thread_wait(nullptr), -1);
}

TEST(CritSection, NestsInOneThreadAndExcludesOthers) {
  CritSection cs;
  int counter = 0;
  auto work = [&] {
    for (int i = 0; i < 10000; ++i) {
      CritGuard outer(cs);
      CritGuard inner(cs);
      ++counter;
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 20000);
}

}  // namespace
}  // namespace qlx
