#pragma once
// What one simulated logger is: its identity, parameter settings, memory, battery, sensors
// on its bus and how it behaves on the air. A world file gives these per logger; the
// built-in world fills them in code.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/logger/par_values.h"

namespace qlx::sim {

struct SimChannel {
  int physkan = 2;          // sensor type
  std::string unit = "oC";  // einheit
  float base = 20.0f;       // the value the channel swings around
  float swing = 2.0f;       // amplitude of the daily swing
  float alarm_hi = 0.0f, alarm_low = 0.0f;
  int action = 1;  // bit 0 logged, bit 2 alarm check
  int src_index = 0;
  uint32_t sno24 = 0;
  uint16_t id = 0;
};

// A sensor on the 2-wire bus as a scan reports it.
struct BusSensor2W {
  uint16_t address = 0;
  int kind = 256;
  int position = 0;  // -1 for "nn"
  std::string description;
  bool details = true;          // answers the detail request
  std::vector<uint8_t> coeffs;  // 16 bytes or none
};

// A 1-wire temperature sensor.
struct BusSensor1W {
  uint8_t id[8] = {};
  int position = 0;  // -1 for "nn"
  int temp_centi = 2150;
};

// The energy model of the simulated firmware, as a real battery logger has it: a tick is
// 10 uAs; asleep it draws 20 uA (4 ticks per 2 s) plus 2.5 uA for its bus (en3_zfp x 0.1),
// and each measurement with its radio traffic takes 20 mAs. With 2000 mAh this lasts about
// four years at a 10-minute period and months at one minute.
constexpr uint32_t SIM_TICK_UAS = 10;
constexpr uint32_t SIM_SLEEP_TICKS = 4;
constexpr uint32_t SIM_BUS_TENTHS = 5;
constexpr uint32_t SIM_MEASURE_TICKS = 2000;

struct LoggerSettings {
  uint32_t serial = 0;
  uint8_t net = 1;
  int device_type = 210;
  int fw_version = 0x23;     // major in the upper nibble
  uint32_t arm_version = 0;  // reported when not 0
  std::string name;
  int period_2sec = 30;
  int period_alarm = 0;
  int hkd_reload = 4;
  int hk_bits = 0x0F | 0x20;
  int memory_mode = 0;  // bit 0: overwrite the oldest data when full
  int gsm_type = 0, gsm_mode = 0;
  std::vector<SimChannel> channels;
  int parsize = 0;  // 0: the smallest that holds the channels

  uint32_t memory_size = 256 * 1024;
  // Bytes recorded since the last clear; above memory_size the memory has wrapped.
  uint32_t fill = 4000;
  uint32_t read_pos = 0;      // read-out position (start of the data not yet read)
  bool remote_block = false;  // the memory holds a block of a remote logger
  bool record_live = false;   // records a reading at every period while the world runs

  // Battery: energy ticks (SIM_TICK_UAS each) used of battery_total, voltage in mV. The
  // default is a 2000 mAh cell, 7.5 % used.
  uint32_t battery_total = 720000000;
  uint32_t energy_ticks = 54000000;
  int battery_mv = 3600;
  int temp_centi = 2200;
  int info_code = -1;  // HK-CODE, -1 none

  double clock_drift_ppm = 20.0;  // the clock runs fast by this much
  int clock_offset_s = 3;         // deviation at start
  bool clock_lost = false;        // counts from its last reset

  bool boot_mode = false;
  bool alarm = false;
  bool radio_off = false;
  bool silent = false;            // its HELLOs go out, but it never answers a request
  int wake_period_ms = 8000;      // HELLO interval
  int text_every = 0;             // a 0x00 text HELLO every n beacons (0 never)
  int message_every = 0;          // a new 0xF5 message every n beacons (0 never)
  bool live_values = false;       // every beacon a status beacon whose message holds the values
  int beacon_limit = 0;           // beacons sent before it falls silent for good (0 no end)
  int clear_ack_after_ms = 2500;  // -1: never acknowledges a clear
  int measure_seconds = 2;

  // Signal value per dongle index as the dongles hear this logger (0: not heard).
  std::vector<int> signal = {200, 150};

  // Memory-read requests (counted from 1) that get no answer, as if the frame were lost.
  std::vector<uint32_t> lose_reads;
  // Writes into the parameter image (one per block) that go unanswered and unapplied, from
  // the first on.
  int refuse_param_writes = 0;

  std::vector<BusSensor2W> bus2w;
  std::vector<BusSensor1W> bus1w;
  // Further fields of the parameter set by their text keys (network settings, coefficients).
  ParValues par;
  uint32_t seed = 1;
};

}  // namespace qlx::sim
