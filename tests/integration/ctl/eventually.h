#pragma once
#include <chrono>
#include <functional>
#include <thread>

namespace qlx::test {

// Waits (real time) for the condition, polling; false when it did not come within limit_ms.
inline bool eventually(const std::function<bool()>& cond, int limit_ms = 30000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return cond();
}

}  // namespace qlx::test
