#pragma once
// A simulated logger on the air: the firmware's answers to every device command, its
// parameter image in CPU flash, its data memory with a recording stream, a drifting clock,
// measurements, HELLO beacons and bus-scan texts.
//
// Everything runs on the air's thread; tests look at it through Air::call.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/dongle/air.h"
#include "sim/logger/air_frame.h"
#include "sim/logger/logger_firmware.h"
#include "sim/logger/logger_memory.h"
#include "sim/logger/logger_settings.h"
#include "sim/stream/recording_writer.h"

namespace qlx::sim {

constexpr int FLASH_SIZE = 32768;
constexpr int PARAM_ADDR = 2048;
constexpr int MEASURE_BUFFER = 0x7000;

// Counters a test can ask (air's thread).
struct LoggerCounters {
  uint32_t requests = 0, replies = 0, beacons = 0, texts = 0, clears = 0, resets = 0,
           flash_writes = 0, arm_chunks = 0, clock_sets = 0, memory_reads = 0;
  uint32_t param_blocks = 0;  // bit k: a write reached the k-th 128-byte block of the image
  uint8_t seq_min = 255, seq_max = 0;  // sequence numbers seen in requests
};

class SimLogger : public AirDevice {
 public:
  SimLogger(const LoggerSettings& spec, uint64_t now_ms);

  void on_radio(Air& air, int dongle, const std::vector<uint8_t>& frame, bool wake) override;
  void on_tick(Air& air, uint64_t now_ms) override;
  int signal_to(int dongle) const override;

  uint32_t serial() const { return serial_; }
  uint8_t net() const { return net_; }
  bool boot_mode() const { return boot_mode_; }
  bool radio_off() const { return radio_off_; }
  const LoggerMemory& memory() const { return memory_; }
  LoggerMemory& memory() { return memory_; }
  const std::vector<uint8_t>& flash() const { return flash_; }
  // The parameter image as the flash holds it (parsize bytes).
  std::vector<uint8_t> image() const;
  uint32_t cookie() const;
  uint32_t clock_2sec(uint64_t now_ms) const;
  const LoggerCounters& counters() const { return counters_; }
  LoggerSettings& spec() { return spec_; }
  // The identify record as the logger would send it now.
  std::vector<uint8_t> identify_record(uint64_t now_ms) const;

 private:
  void handle(Air& air, int dongle, const AirFrame& f, uint64_t now);
  void reply(Air& air, const AirFrame& req, uint8_t command, std::vector<uint8_t> data,
             uint64_t delay_ms = 2);
  void send_own(Air& air, uint32_t dest, uint8_t command, std::vector<uint8_t> data,
                uint64_t delay_ms);
  void flash_write(Air& air, const AirFrame& f, bool param);
  std::vector<uint8_t> measurement(uint64_t now) const;
  // A channel's value at a device time (ms since 1998 on its clock): a daily swing.
  float channel_value(size_t i, uint64_t device_ms) const;
  void record_reading(uint64_t now);
  // The recording of the memory before the world starts, from the clear at t0 (2-second
  // units) on, until the memory holds the spec's fill or `limit` readings were written: the
  // time of its last reading and how many were written. `fillers` filler tokens follow the
  // clear, as a logger writes them, and take up what the readings leave of the fill.
  struct History {
    uint32_t last = 0;
    uint64_t readings = 0;
  };
  History record_history(uint32_t t0, uint32_t cookie, uint64_t limit, uint32_t fillers = 0);
  void recording_event(int token, uint64_t now);
  void take_image();
  void beacon(Air& air, uint64_t now);
  uint8_t hello_status() const;
  HkRecord housekeeping(uint32_t rtc_2sec, uint32_t cookie) const;
  void append(const std::vector<uint8_t>& bytes);

  LoggerSettings spec_;
  uint32_t serial_;
  uint8_t net_;
  std::vector<uint8_t> flash_;
  LoggerMemory memory_;
  bool boot_mode_, radio_off_;
  // Clock: rtc_base_ at rtc_set_ms_, running (1 + drift) times program time.
  uint32_t rtc_base_ = 0;
  uint64_t rtc_set_ms_ = 0;
  uint64_t start_ms_ = 0;         // program time the logger came into the world
  uint32_t recorded_cookie_ = 0;  // parameter set of the last HK record
  bool image_dirty_ = false;
  bool fresh_ = false;  // the next reading starts a new stream after a clear
  int readings_since_hk_ = 0;
  uint64_t next_reading_ms_ = 0;
  uint64_t next_beacon_ms_ = 0;
  uint32_t beacon_no_ = 0;
  uint8_t message_id_ = 0;
  uint32_t last_dongle_ = 0;  // serial of the dongle that last addressed us
  uint64_t measure_ready_ms_ = 0;
  bool measuring_ = false;
  LoggerCounters counters_;
  ArmLoader arm_;
};

}  // namespace qlx::sim
