#pragma once
// Runs work that may take seconds (connecting, disconnecting) on a worker thread while the
// user-interface thread keeps handling its events.
#include <functional>

namespace qlx {

void run_behind(const std::function<void()>& work);

}  // namespace qlx
