#pragma once
// The real local driver over simulated dongles and loggers, for tests and benchmarks: a
// world from JSON, the driver opened on it, and batches run the way the client runs them.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/dongle/sim_dongle.h"
#include "sim/logger/sim_logger.h"

namespace qlx::test {

struct ReportFrame {
  char type = 0;
  uint32_t address = 0;
  std::vector<uint8_t> data;
};

struct Batch {
  std::vector<std::string> lines;  // every report line, in order ("$>" last)
  std::vector<ReportFrame> frames;
  int result = 0;  // of the last "$R" line
  bool has(const std::string& line) const;
  int count_prefix(const std::string& prefix) const;
  // Concatenated data of the frames of one type.
  std::vector<uint8_t> data(char type) const;
};

// A world entry for a logger with the given settings over a small default.
nlohmann::json logger_json(uint32_t serial, nlohmann::json extra = {});
// A world with two dongles (0x00F001 and 0x00F002) and the given devices.
nlohmann::json world_json(nlohmann::json devices, double frame_loss = 0.0);

class RadioRig {
 public:
  explicit RadioRig(const nlohmann::json& world, double time_scale = 0.05);
  ~RadioRig();
  RadioRig(const RadioRig&) = delete;
  RadioRig& operator=(const RadioRig&) = delete;

  int open_result() const { return open_result_; }
  // Sends the lines and "." and collects reports until the batch ends.
  Batch run(const std::vector<std::string>& lines, int max_program_ms = 600000);
  // Selects a logger as the windows do: set up all dongles for its net, then "s17".
  Batch select(uint32_t serial, int net);
  // Runs fn on the air's thread with the logger (the world's device of that serial).
  void with_logger(uint32_t serial, const std::function<void(sim::SimLogger&)>& fn);
  sim::Air& air();
  sim::SimDongle& dongle(int i);
  // Program time passes while the driver is idle; returns the report lines meanwhile.
  std::vector<std::string> idle(int program_ms);

 private:
  int open_result_ = 0;
  void* transport_ = nullptr;
};

}  // namespace qlx::test
