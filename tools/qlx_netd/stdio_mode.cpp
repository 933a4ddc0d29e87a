#include "tools/qlx_netd/stdio_mode.h"

#include <cstring>
#include <string>

#include "driver/link/driver_state.h"
#include "driver/link/local_driver.h"
#include "driver/link/report_writer.h"

namespace qlx {
namespace {

bool addressed_type(uint8_t t) {
  return t == 'C' || t == 'N' || t == 'M' || t == 'U';
}

// Prints every queued report; true when one of them ended a batch.
bool print_reports(FILE* out) {
  uint8_t rec[260];
  bool prompt = false;
  for (int n; (n = report_get(rec)) > 0;) {
    std::string line = readable_report(rec, n);
    std::fprintf(out, "%s\n", line.c_str());
    if (line == "$>") prompt = true;
  }
  std::fflush(out);
  return prompt;
}

// Runs the parser until the batch is over; returns a quit code of `Q`, else 0.
int finish_batch(FILE* out) {
  DriverState& d = driver_state();
  for (;;) {
    int r = parse_next();
    if (r < 0) {
      print_reports(out);
      return r;
    }
    bool prompt = print_reports(out);
    if (d.batch_active == 0 && command_busy() == 0 && (prompt || queue_used(d.report_queue) == 0)) {
      print_reports(out);
      return 0;
    }
    report_wait(r == 1 ? 10 : 50);
  }
}

// Queues a line, letting the parser make room while the queue is full: nothing is dropped.
void queue_line(const std::string& line, FILE* out) {
  while (command_put(line.data(), int(line.size())) == 0) {
    parse_next();
    print_reports(out);
    report_wait(10);
  }
}

}  // namespace

std::string readable_report(const uint8_t* rec, int len) {
  if (len < 4 || rec[0] != '$' || rec[1] != '*')
    return std::string(reinterpret_cast<const char*>(rec), size_t(len));
  char buf[32];
  std::string s = "$*";
  s += char(rec[2]);
  int pos = 4;
  if (addressed_type(rec[2]) && len >= 8) {
    std::snprintf(
        buf, sizeof buf, " @%08X",
        (unsigned(rec[4]) << 24) | (unsigned(rec[5]) << 16) | (unsigned(rec[6]) << 8) | rec[7]);
    s += buf;
    pos = 8;
  }
  std::snprintf(buf, sizeof buf, " n=%d:", len - pos);
  s += buf;
  for (int i = pos; i < len; ++i) {
    std::snprintf(buf, sizeof buf, " %02X", rec[i]);
    s += buf;
  }
  return s;
}

int run_stdio(const NetdOptions&, std::istream& in, FILE* out) {
  int open = driver_open();
  print_reports(out);
  if (open < 0) std::fprintf(stderr, "qlx_netd: driver_open returns %d (no dongle ready)\n", open);
  std::string line;
  bool pending = false;
  int quit = 0;
  while (quit == 0) {
    bool got = bool(std::getline(in, line));
    if (got && !line.empty() && line.back() == '\r') line.pop_back();
    // A line too long to run is queued all the same: the driver answers it in its turn.
    if (got && !line.empty() && line != ".") {
      queue_line(line, out);
      pending = true;
      continue;
    }
    if (pending || (got && line == ".")) {
      command_put(".", 1);
      quit = finish_batch(out);
      pending = false;
    }
    if (!got) break;
  }
  // Shutting down empties the report queue: what the last batch left goes out first.
  print_reports(out);
  driver_shutdown();
  return 0;
}

}  // namespace qlx
