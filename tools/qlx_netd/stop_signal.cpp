/*
 * A signal only sets a process-wide flag, which the server's loops read between steps.
 */
#include "tools/qlx_netd/stop_signal.h"

#include <signal.h>

namespace qlx {
namespace {
std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void on_signal(int) {
  g_stop.store(true);
}
}  // namespace

std::atomic<bool>* stop_on_signals() {
  // Flags stay 0, without SA_RESTART, so a signal can interrupt a blocking wait.
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  return &g_stop;
}

}  // namespace qlx
