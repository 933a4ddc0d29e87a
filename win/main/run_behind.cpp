/*
 * Runs the work on a thread while a local event loop polls an atomic flag every 5 ms, then joins
 * before returning.
 */
#include "win/main/run_behind.h"

#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <thread>

namespace qlx {

void run_behind(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread t([&] {
    work();
    done = true;
  });
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done) loop.quit();
  });
  poll.start();
  if (!done) loop.exec();
  t.join();
}

}  // namespace qlx
