#pragma once
// SIGTERM (a service manager stopping the daemon) and SIGINT end the daemon cleanly: the
// dongles are closed and the exit status is 0.
#include <atomic>

namespace qlx {

// Installs the handlers and returns the flag they set.
std::atomic<bool>* stop_on_signals();

}  // namespace qlx
