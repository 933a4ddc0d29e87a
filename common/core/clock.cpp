/*
 * Program time is a running total plus the real time since the last scale change, divided by the
 * scale. The first use of the base reads the environment and fixes the origin; later changes move
 * origin, total and scale together under one lock. Sleeps go the other way and multiply by the
 * scale, normally taken from an atomic copy without that lock.
 */
#include "common/core/clock.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace qlx {
namespace {

using Clock = std::chrono::steady_clock;

struct TimeBase {
  std::mutex lock;
  Clock::time_point origin = Clock::now();
  double scale = 1.0;
  double program_at_origin = 0.0;  // program ms when the scale last changed
};

double env_scale() {
  double s = 1.0;
  if (const char* v = std::getenv("QLX_TIME_SCALE")) {
    double f = std::atof(v);
    if (f > 0) s = f;
  }
  return s;
}

double slowed(double s) {
  if (s < 1.0) {
    if (const char* v = std::getenv("QLX_TIME_SLOWDOWN")) {
      double k = std::atof(v);
      // With k = 4, a scale of 0.05 becomes 0.2, while 0.5 stops at 1.0.
      if (k > 1) s = s * k > 1.0 ? 1.0 : s * k;
    }
  }
  return s;
}

TimeBase& base() {
  static TimeBase* b = [] {
    auto* t = new TimeBase;
    t->scale = slowed(env_scale());
    return t;
  }();
  return *b;
}

std::atomic<double> g_scale_cache{-1.0};

}  // namespace

uint64_t tick_ms() {
  TimeBase& b = base();
  std::lock_guard<std::mutex> g(b.lock);
  double real = std::chrono::duration<double, std::milli>(Clock::now() - b.origin).count();
  return static_cast<uint64_t>(b.program_at_origin + real / b.scale);
}

double time_scale() {
  double s = g_scale_cache.load(std::memory_order_relaxed);
  if (s > 0) return s;
  TimeBase& b = base();
  std::lock_guard<std::mutex> g(b.lock);
  // Stored under the lock, so an older scale cannot overwrite one just set by set_time_scale.
  g_scale_cache.store(b.scale);
  return b.scale;
}

void set_time_scale(double f) {
  if (!(f > 0)) f = 1.0;
  f = slowed(f);
  TimeBase& b = base();
  std::lock_guard<std::mutex> g(b.lock);
  auto now = Clock::now();
  double real = std::chrono::duration<double, std::milli>(now - b.origin).count();
  // Elapsed time is booked at the old scale first, so tick_ms does not jump: 200 real ms at scale
  // 1, then 10 at 0.1, read 300.
  b.program_at_origin += real / b.scale;
  b.origin = now;
  b.scale = f;
  g_scale_cache.store(f);
}

double real_ms(double program_ms) {
  if (program_ms <= 0) return 0;
  return program_ms * time_scale();
}

void sleep_ms(uint64_t ms) {
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(real_ms(double(ms))));
}

}  // namespace qlx
