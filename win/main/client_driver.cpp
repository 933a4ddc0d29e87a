/*
 * Waits while the link status is 1, checking every 20 ms for up to 30 seconds in a nested event
 * loop; a timeout is not reported.
 */
#include "win/main/client_driver.h"

#include <QEventLoop>
#include <QTimer>

#include "common/core/clock.h"

namespace qlx {

void WindowClientDriver::wait_idle() const {
  if (link_status() != 1) return;
  uint64_t deadline = tick_ms() + 30000;
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (link_status() != 1 || tick_ms() >= deadline) loop.quit();
  });
  poll.start();
  loop.exec();
}

}  // namespace qlx
