// Any bytes as a CSV file for the viewer. Some inputs are also repeated into a file big
// enough to be read by several threads, and the result must be the same as on one thread.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "viewer/csv/csv_load.h"

namespace {

using namespace qlx;

// Everything the chart would be given, as text to compare: each column's points, the labels
// and the events, each in their order (the chart keeps them in separate containers, so only
// that order counts).
struct Trace : CsvSink {
  std::string s;
  std::vector<std::string> columns;
  void column_added(int column) override {
    s += "c" + std::to_string(column) + "\n";
    columns.resize(size_t(column) + 1);
  }
  void value(int column, double x, double y) override {
    char b[96];
    std::snprintf(b, sizeof b, "%.17g %.17g\n", x, std::isnan(y) ? 1e300 : y);
    columns.at(size_t(column)) += b;
  }
  std::string labels, events;
  void label(double x, std::string_view text) override {
    labels += std::to_string(x) + " " + std::string(text) + "\n";
  }
  void event(double x, EventKind kind) override {
    events += std::to_string(x) + " " + std::to_string(int(kind)) + "\n";
  }
};

std::string summary(const CsvResult& r) {
  std::string s = std::to_string(r.code) + " " + r.summary() + " " + r.title + " " +
                  std::to_string(r.serial) + " " + std::to_string(r.channels_in_alarm) + "\n";
  for (const auto& m : r.messages) s += m.text + "\n";
  for (const auto& c : r.channels) {
    char b[160];
    std::snprintf(b, sizeof b, "%s %d %ld %.17g %.17g %d\n", c.name.c_str(), int(c.present),
                  c.count, c.min, c.max, int(c.alarm_defined));
    s += b;
  }
  return s;
}

std::string load(const std::string& text, int threads) {
  CsvConfig cfg;
  cfg.threads = threads;
  std::istringstream in(text);
  Trace t;
  CsvResult r = csv_load(in, cfg, t);
  std::string all = summary(r) + t.s + "labels\n" + t.labels + "events\n" + t.events;
  for (const auto& c : t.columns) all += "column\n" + c;
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // The big form is slow under the sanitizers: one input in sixteen.
  if (size == 0 || (data[0] & 15) != 1) {
    load(text, 1);
    return 0;
  }
  // Past the size where the loader splits its work between threads.
  std::string big;
  while (big.size() < (1u << 20) + (96u << 10)) big += text;
  if (load(big, 1) != load(big, 3)) std::abort();
  return 0;
}
