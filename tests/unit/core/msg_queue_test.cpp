#include "common/core/msg_queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace qlx {
namespace {

std::string take(MsgQueue& q) {
  uint8_t buf[255];
  uint32_t n = queue_get(q, buf);
  return std::string(reinterpret_cast<char*>(buf), n);
}

int put(MsgQueue& q, const std::string& s) {
  return queue_put(q, uint32_t(s.size()), s.data());
}
int put_drop(MsgQueue& q, const std::string& s) {
  return queue_put_drop(q, uint32_t(s.size()), s.data());
}

TEST(MsgQueue, SmallRingKeepsOneByteBetweenWriterAndReader) {
  uint8_t store[10];
  MsgQueue q;
  queue_init(q, store, sizeof store);
  EXPECT_EQ(queue_free(q), 10u);
  EXPECT_EQ(queue_used(q), 0u);
  EXPECT_EQ(take(q), "");  // empty

  EXPECT_EQ(put(q, ""), 0);  // length 0 stores nothing
  EXPECT_EQ(queue_used(q), 0u);

  EXPECT_EQ(put(q, "1234567"), 0);
  EXPECT_EQ(queue_used(q), 8u);
  EXPECT_EQ(queue_free(q), 2u);
  EXPECT_EQ(put(q, "x"), 1);  // would leave no gap: a full ring must not look empty
  EXPECT_EQ(queue_used(q), 8u);
  EXPECT_EQ(take(q), "1234567");
  EXPECT_EQ(take(q), "");
}

TEST(MsgQueue, LongestMessageAndOverlongLengths) {
  std::vector<uint8_t> store(300);
  MsgQueue q;
  queue_init(q, store.data(), uint32_t(store.size()));
  std::string longest(255, 'z');
  std::string too_long(256, 'y');
  EXPECT_EQ(put(q, longest), 0);
  EXPECT_EQ(put(q, too_long), 1);
  EXPECT_EQ(take(q), longest);
  EXPECT_EQ(queue_used(q), 0u);
}

TEST(MsgQueue, MessageCrossingTheEndComesBackWholeAndInOrder) {
  uint8_t store[16];
  MsgQueue q;
  queue_init(q, store, sizeof store);
  ASSERT_EQ(put(q, "abcdefghij"), 0);  // positions 0..10
  EXPECT_EQ(take(q), "abcdefghij");
  ASSERT_EQ(put(q, "KLMNOPQR"), 0);  // length byte at 11, data wraps to 0..3
  ASSERT_EQ(put(q, "st"), 0);
  EXPECT_EQ(queue_used(q) + queue_free(q), 16u);
  EXPECT_EQ(take(q), "KLMNOPQR");
  EXPECT_EQ(take(q), "st");
  EXPECT_EQ(queue_free(q), 16u);
}

TEST(MsgQueue, ReinitAndClearDropEverything) {
  uint8_t store[32];
  MsgQueue q;
  queue_init(q, store, sizeof store);
  put(q, "one");
  queue_clear(q);
  EXPECT_EQ(take(q), "");
  put(q, "two");
  queue_init(q, store, sizeof store);
  EXPECT_EQ(queue_used(q), 0u);
  EXPECT_EQ(put(q, "three"), 0);
  EXPECT_EQ(take(q), "three");
}

struct DropCase {
  const char* name;
  std::vector<std::string> before;
  std::string message;
  int dropped;
  std::vector<std::string> after;
};
void PrintTo(const DropCase& c, std::ostream* os) {
  *os << c.name;
}

class MsgQueueDrop : public ::testing::TestWithParam<DropCase> {};

TEST_P(MsgQueueDrop, DropsOnlyTheOldestNeeded) {
  const DropCase& c = GetParam();
  uint8_t store[10];
  MsgQueue q;
  queue_init(q, store, sizeof store);
  for (const auto& m : c.before) ASSERT_EQ(put(q, m), 0);
  EXPECT_EQ(put_drop(q, c.message), c.dropped);
  std::vector<std::string> got;
  for (std::string m; !(m = take(q)).empty();) got.push_back(m);
  EXPECT_EQ(got, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MsgQueueDrop,
    ::testing::Values(DropCase{"room_left", {"abc"}, "xy", 0, {"abc", "xy"}},
                      DropCase{"one_suffices", {"abc", "def"}, "x", 1, {"def", "x"}},
                      DropCase{"longer_than_oldest", {"abc", "def"}, "uvwxyz", 2, {"uvwxyz"}},
                      DropCase{"one_byte_to_spare", {"ab"}, "12345", 0, {"ab", "12345"}},
                      DropCase{"writer_meets_reader_on_last_byte", {"ab"}, "123456", 1, {"123456"}},
                      DropCase{"empty_message", {"abc"}, "", 0, {"abc"}},
                      DropCase{"cannot_fit_at_all", {"abc"}, "123456789", 0, {"abc"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The ring against a plain model, over many wrap-arounds: the lengths of every message, the
// used/free counts and the drop counts must agree at every step.
TEST(MsgQueue, AgreesWithModelOverRandomTraffic) {
  for (uint32_t cap : {7u, 10u, 64u, 300u}) {
    std::vector<uint8_t> store(cap);
    MsgQueue q;
    queue_init(q, store.data(), cap);
    std::deque<std::string> model;
    uint32_t used = 0;
    std::mt19937 rng(cap);
    for (int step = 0; step < 20000; ++step) {
      int op = int(rng() % 3);
      std::string m(rng() % std::min<uint32_t>(cap + 2, 256), char('a' + step % 26));
      for (auto& ch : m) ch = char(rng());
      if (op == 0) {
        bool fits = m.empty() || used + m.size() + 1 < cap;
        ASSERT_EQ(put(q, m), fits ? 0 : 1) << "cap " << cap << " step " << step;
        if (fits && !m.empty()) model.push_back(m), used += uint32_t(m.size()) + 1;
      } else if (op == 1) {
        int drops = 0;
        if (!m.empty() && m.size() + 2 <= cap) {
          while (used + m.size() + 1 >= cap) {
            used -= uint32_t(model.front().size()) + 1;
            model.pop_front();
            ++drops;
          }
          model.push_back(m);
          used += uint32_t(m.size()) + 1;
        }
        ASSERT_EQ(put_drop(q, m), drops) << "cap " << cap << " step " << step;
      } else {
        std::string want = model.empty() ? "" : model.front();
        if (!model.empty()) used -= uint32_t(want.size()) + 1, model.pop_front();
        ASSERT_EQ(take(q), want) << "cap " << cap << " step " << step;
      }
      ASSERT_EQ(queue_used(q), used);
      ASSERT_EQ(queue_used(q) + queue_free(q), cap);
    }
  }
}

TEST(MsgQueue, ProducerAndConsumerThreadsSeeEveryMessageInOrder) {
  std::vector<uint8_t> store(1000);
  MsgQueue q;
  queue_init(q, store.data(), uint32_t(store.size()));
  constexpr int N = 20000;
  std::thread producer([&] {
    for (int i = 0; i < N;) {
      std::string m = std::to_string(i) + std::string(size_t(i % 50), '.');
      if (put(q, m) == 0)
        ++i;
      else
        std::this_thread::yield();
    }
  });
  int next = 0, wrong = 0;
  while (next < N) {
    std::string m = take(q);
    if (m.empty()) {
      std::this_thread::yield();
      continue;
    }
    if (m != std::to_string(next) + std::string(size_t(next % 50), '.')) ++wrong;
    ++next;
  }
  producer.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(queue_used(q), 0u);
}

}  // namespace
}  // namespace qlx
