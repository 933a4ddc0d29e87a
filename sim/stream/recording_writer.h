#pragma once
// Writes a logger's recording stream, token by token, into a byte vector: what a simulated
// logger keeps in its data memory and what a readout file holds.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/formats/readout_tokens.h"

namespace qlx::sim {

// A housekeeping record, written after the channel values of the reading it belongs to (a
// reading ends where a slot repeats, so values written before would join the previous one).
struct HkRecord {
  uint32_t cookie = 0;       // user.cookie of the parameter set in use
  uint32_t rtc_2sec = 0;     // device clock, 2-second units since 1998
  uint32_t period_2sec = 0;  // recording period, 2-second units
  bool with_bat = false;
  uint16_t bat_mv = 0;  // HK-BAT, millivolt
  bool with_temp = false;
  int16_t temp_centi = 0;  // HK-TEMP, hundredths of a degree
  bool with_energy = false;
  uint32_t energy_ticks = 0;
};

class RecordingWriter {
 public:
  explicit RecordingWriter(std::vector<uint8_t>& out) : out_(out) {}

  std::vector<uint8_t>& bytes() { return out_; }

  // A data symbol (254 and 255 escaped).
  void symbol(uint8_t b);
  // A token (256..507).
  void token(int token);
  void u16(uint16_t v);
  void u32(uint32_t v);

  // Tagged values into a slot (see readout_tokens.h for the reachable slots).
  void value_f32(int slot, float v);
  void value_f32_bits(int slot, uint32_t bits);
  void value_i32(int slot, uint32_t raw);
  // `v` is the value itself (-32768..32767, or 0..65535 for unsigned slots).
  void value_i16(int slot, int32_t v);

  void hk_record(const HkRecord& hk);
  // One reading of channels 1..n: floats below device type 221, hundredths as 16-bit numbers
  // from 221 on (values outside the 16-bit range are clamped).
  void reading(std::span<const float> values, uint32_t device_typ);
  void channel_value(int slot, float v, uint32_t device_typ);
  // An error code in place of a channel value (float marker or 16-bit 0xFD00 + code).
  void error_value(int channel_slot, uint16_t code, uint32_t device_typ);

  void event(int token) { this->token(token); }
  void message(std::string_view text);  // at most 255 characters
  // A live frame of raw entries (tag + 4 or 2 bytes each, no escapes), at most 255 bytes.
  void live_frame(std::span<const uint8_t> entries);
  // Header of the file's own logger (n < 4).
  void own_logger_header();
  // A remote logger's block: its header and its own stream (which must not hold the logger
  // header token). Follow with own_logger_header() to go back to the own logger's data.
  void remote_logger(uint32_t sno, uint8_t signal, std::span<const uint8_t> remote_stream,
                     bool with_adr = false, uint32_t adr = 0);
  // Bytes as they are: damage, erased memory.
  void raw(std::span<const uint8_t> bytes);

  // Frame entries (for live_frame), appended to `frame`.
  static void frame_f32(std::vector<uint8_t>& frame, int slot, float v);
  static void frame_i32(std::vector<uint8_t>& frame, int slot, uint32_t raw);
  static void frame_i16(std::vector<uint8_t>& frame, int slot, int32_t v);

 private:
  std::vector<uint8_t>& out_;
};

// A whole recording for tests and benchmarks.
struct RecordingConfig {
  uint32_t seed = 1;
  uint32_t device_typ = 200;
  int channels = 8;
  uint64_t target_bytes = 1 << 20;  // stops at the first reading past this size
  uint32_t cookie = 0x12345678;
  uint32_t start_rtc_2sec = 400000000;  // about 2023
  uint32_t period_2sec = 30;
  int hk_every = 10;          // readings per housekeeping record (hkd_reload_value)
  bool readout_token = true;  // begin with the read-out token
  bool with_bat = true;
  bool with_temp = true;
  int error_every = 0;       // every n-th reading one channel holds an error code (0 none)
  int message_every = 0;     // every n-th HK record is followed by a text message
  int live_frame_every = 0;  // every n-th HK record is followed by a live frame
  int remote_every = 0;      // every n-th HK record is followed by a remote-logger block
  uint32_t remote_sno = 0x00ABCD;
};

std::vector<uint8_t> generate_recording(const RecordingConfig& cfg);

}  // namespace qlx::sim
