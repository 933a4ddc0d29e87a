/*
 * Reads a CSV file into chart containers, either on the calling thread or on a worker while a
 * local event loop runs. The worker shares only atomics with the GUI thread until it is joined, so
 * the outcome needs no lock.
 */
#include "viewer/app/background_load.h"

#include <sys/stat.h>

#include <QEventLoop>
#include <QTimer>
#include <thread>

#include "viewer/csv/csv_load.h"

namespace qlx {
namespace {
// Lines of the shell's files are about 90 bytes; the guess only sizes the containers.
size_t expected_lines(const std::string& path) {
  // A file of 9000 bytes gives 9000 / 80 + 16 = 128 lines; 0 means no guess and reserves nothing.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || st.st_size <= 0) return 0;
  return size_t(st.st_size / 80) + 16;
}
}  // namespace

LoadOutcome load_here(const std::string& path, const std::string& work_path) {
  LoadOutcome out{{}, ChartData(expected_lines(path))};
  CsvConfig cfg;
  cfg.work_path = work_path;
  out.result = csv_load_file(path, cfg, out.data);
  return out;
}

LoadOutcome load_in_background(const std::string& path, const std::string& work_path,
                               std::atomic<bool>& cancel,
                               const std::function<void(int)>& progress) {
  LoadOutcome out{{}, ChartData(expected_lines(path))};
  std::atomic<int> percent{0};
  std::atomic<bool> done{false};
  QEventLoop loop;
  std::thread worker([&] {
    CsvConfig cfg;
    cfg.work_path = work_path;
    cfg.progress = [&](uint64_t d, uint64_t total) {
      if (total) percent = int(d * 100 / total);
      return !cancel.load();
    };
    out.result = csv_load_file(path, cfg, out.data);
    done = true;
    // The quit is queued to the loop's own thread, so one posted between the test of done and
    // exec() still ends the loop.
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (progress) progress(percent.load());
  });
  tick.start(100);
  if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
  // The worker writes to locals of this function, so it must have ended before they go.
  worker.join();
  return out;
}

}  // namespace qlx
