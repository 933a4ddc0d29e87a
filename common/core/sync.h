#pragma once
// Threads, auto-reset events and critical sections for the driver's worker threads.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace qlx {

constexpr int64_t WAIT_INFINITE = -1;
enum class WaitStatus { Signalled, Timeout };

// Auto-reset event, starts non-signalled: a successful wait consumes the signal.
class Event {
 public:
  void set();
  void reset();
  // Waits up to timeout program milliseconds (see clock.h), or forever with WAIT_INFINITE.
  WaitStatus wait(int64_t timeout_ms = WAIT_INFINITE);

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool signalled_ = false;
};

// A lock that the same thread may take again (the platform's critical sections nest).
class CritSection {
 public:
  void enter() { m_.lock(); }
  void leave() { m_.unlock(); }
  std::recursive_mutex& native() { return m_; }

 private:
  std::recursive_mutex m_;
};

class CritGuard {
 public:
  explicit CritGuard(CritSection& c) : c_(c) { c_.enter(); }
  ~CritGuard() { c_.leave(); }
  CritGuard(const CritGuard&) = delete;
  CritGuard& operator=(const CritGuard&) = delete;

 private:
  CritSection& c_;
};

// A started thread; its entry returns the exit code.
struct ThreadHandle {
  std::thread thread;
  std::shared_ptr<int> exit_code = std::make_shared<int>(-1);
};

// Starts a thread running entry(arg) at once. If the thread cannot be created, the log line
// "CreateThread() failed\n" is written and the process ends with exit code -1.
ThreadHandle* thread_start(std::function<int(void*)> entry, void* arg);
// Joins the thread, frees the handle and returns its exit code (-1 for no handle).
int thread_wait(ThreadHandle* h);

}  // namespace qlx
