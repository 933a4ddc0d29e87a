// Thousands of batches from a client thread while another thread cancels, and moments when
// nobody reads the reports; then everything is torn down with work still in flight.
#include <atomic>
#include <random>
#include <thread>

#include "tests/integration/driver/sim_driver_fixture.h"

namespace qlx::test {
namespace {

// Loads the driver from two threads, then shuts it down in the middle of commands. In the first
// test the client thread queues random batches, parses them and drains the reports, while the
// canceller thread cancels, pauses the reading or starts a beep; the main thread stops both and
// checks that a plain batch still works. The second test shuts down during a long scan, a little
// later in each round.
TEST_F(SimDriverTest, ManyBatchesWithCancelsResetsAndFullQueues) {
  set_time_scale(0.02);
  use_world(
      world_json({dongle_json("Kestrion Dongle", 0xF001), dongle_json("Kestrion Dongle", 0xF002)}));
  ASSERT_EQ(driver_open(), 2);
  const std::vector<std::vector<std::string>> batches = {{"B1 0"},
                                                         {"I"},
                                                         {"S3 0 0", "n0"},
                                                         {"n2 1"},
                                                         {"R0"},
                                                         {"x1", "S1 $3 0"},
                                                         {"K"},
                                                         {"x0", "I"},
                                                         {"s3 0 0"},
                                                         {"R"},
                                                         {"P5"},
                                                         {"n20"},
                                                         {"B2 5", "I", "n0 1"}};
  std::atomic<bool> stop{false};
  std::atomic<int> done{0}, prompts{0};
  std::atomic<bool> reader_paused{false};

  std::thread client([&] {
    // The fixed seed repeats the same choice of batches, though the timing between the threads
    // still varies.
    std::mt19937 rng(3);
    DriverState& d = driver_state();
    uint8_t rec[260];
    for (int i = 0; i < 3000 && !stop; ++i) {
      for (const auto& l : batches[rng() % batches.size()]) command_put(l.data(), int(l.size()));
      command_put(".", 1);
      uint64_t end = tick_ms() + 30000;
      while (tick_ms() < end) {
        parse_next();
        if (!reader_paused) {
          // Emptied only while reading is not paused; parsing goes on either way, so the parser
          // also meets a queue that nobody drains.
          for (int n; (n = report_get(rec)) > 0;)
            if (n == 2 && rec[0] == '$' && rec[1] == '>') ++prompts;
        }
        // Both must be clear, as in run_batch(). A batch that takes over 30 s is left behind and
        // the next one is queued.
        if (d.batch_active == 0 && command_busy() == 0) break;
        report_wait(2);
      }
      ++done;
    }
  });
  std::thread canceller([&] {
    std::mt19937 rng(5);
    while (!stop) {
      sleep_ms(20 + rng() % 200);
      // Of the ten values, 0 to 5 cancel, 6 to 8 pause the reader and 9 starts a beep.
      int what = int(rng() % 10);
      if (what < 6) {
        command_cancel();
      } else if (what < 9) {
        reader_paused = true;  // the report queue may fill up now
        sleep_ms(rng() % 400);
        reader_paused = false;
      } else {
        command_start(1, 100, false);  // refused while another runs, else a beep
      }
    }
  });
  // A slow machine may not finish 3000 batches in 100 s, so the checks below ask for just over
  // 100.
  uint64_t end = tick_ms() + 100000;
  while (done < 3000 && tick_ms() < end) sleep_ms(50);
  stop = true;
  // Both threads hold references to locals of this test, so they must end before it returns.
  client.join();
  canceller.join();
  EXPECT_GT(done.load(), 100);
  EXPECT_GT(prompts.load(), 100);
  // The driver still works after all that, once the canceller's last beep has run.
  for (int i = 0; i < 500 && command_busy() != 0; ++i) sleep_ms(10);
  // Clears leftover lines, so that front() below belongs to the new batch.
  take_reports();
  auto r = run_batch({"I"});
  EXPECT_EQ(r.front(), "$F*:2") << joined(r);
}

TEST_F(SimDriverTest, ShutdownWhileBandScansRun) {
  for (int round = 0; round < 5; ++round) {
    use_world(world_json({dongle_json(), dongle_json()}));
    ASSERT_EQ(driver_open(), 2);
    command_put("n100000", 7);
    command_put(".", 1);
    parse_next();
    // Waits 50, 80, 110, 140 and 170 ms, so the shutdown lands at different points of the scan.
    sleep_ms(50 + round * 30);
    driver_shutdown();
  }
}

}  // namespace
}  // namespace qlx::test
