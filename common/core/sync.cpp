/*
 * Builds the auto-reset event from a mutex, a condition variable and a flag, and runs worker
 * threads whose exit code travels through a shared int.
 */
#include "common/core/sync.h"

#include <chrono>
#include <system_error>

#include "common/core/clock.h"
#include "common/core/log.h"
#include "common/core/program_side.h"

namespace qlx {

void Event::set() {
  {
    std::lock_guard<std::mutex> g(m_);
    signalled_ = true;
  }
  // One waiter is enough, as it consumes the flag; several sets before a wait count as one.
  cv_.notify_one();
}

void Event::reset() {
  std::lock_guard<std::mutex> g(m_);
  signalled_ = false;
}

WaitStatus Event::wait(int64_t timeout_ms) {
  std::unique_lock<std::mutex> l(m_);
  if (timeout_ms < 0) {
    cv_.wait(l, [this] { return signalled_; });
  } else {
    auto d = std::chrono::duration<double, std::milli>(real_ms(double(timeout_ms)));
    // The flag is tested before sleeping, so an earlier set is not lost.
    if (!cv_.wait_for(l, d, [this] { return signalled_; })) return WaitStatus::Timeout;
  }
  signalled_ = false;
  return WaitStatus::Signalled;
}

ThreadHandle* thread_start(std::function<int(void*)> entry, void* arg) {
  auto* h = new ThreadHandle;
  try {
    std::shared_ptr<int> code = h->exit_code;
    h->thread = std::thread([entry = std::move(entry), arg, code] { *code = entry(arg); });
  } catch (const std::system_error&) {
    delete h;
    log_printf("CreateThread() failed\n");
    program_side().exit_process(-1);
  }
  return h;
}

int thread_wait(ThreadHandle* h) {
  if (!h) return -1;
  if (h->thread.joinable()) h->thread.join();
  // Read after the join, which makes the thread's write visible here.
  int code = *h->exit_code;
  delete h;
  return code;
}

}  // namespace qlx
