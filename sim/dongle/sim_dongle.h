#pragma once
// The firmware of a simulated USB radio dongle, seen through its serial side: the host
// writes link frames and pulses the reset line, and reads the dongle's link frames.
//
// The firmware answers the link commands (set-up, band scan, readiness and firmware chunks,
// wake, block-read runs), forwards radio frames between host and air, and reports its status
// after every reset pulse. Dongles of firmware 0x30 and newer run block-read runs on their
// own: after `r` with a count, each reply to the run's read request (0x78 or 0x74) makes the
// dongle send the next request itself (address + chunk length, next sequence number), so the
// devices only ever answer single requests.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "sim/dongle/air.h"

namespace qlx::sim {

struct DongleConfig {
  std::string description = "Kestrion Dongle";
  uint32_t serial = 0x00F001;
  int band_mhz = 433;
  uint8_t version = 0x32;
  bool firmware = true;        // false: only the boot loader answers
  bool never_ready = false;    // no status message after a reset
  bool ask_ack = false;        // first status asks for the 0xF2 acknowledgement
  bool open_fails = false;     // listed, but opening it fails
  int boot_ms = 30;            // from the end of the reset pulse to the status message
  std::string boot_text;       // a `g` text after the status, when not empty
  double lost_bytes = 0.0;     // per byte to the host
  double damaged_bytes = 0.0;  // per byte to the host (one bit flipped)
  int noise_floor = 80;        // band-scan level of a quiet channel
  std::vector<int> busy_channels = {17, 18, 64, 101};
};

// Counters a test can read (any thread).
struct DongleCounters {
  uint32_t resets = 0, setups = 0, frames_from_host = 0, crc_errors = 0, radio_sent = 0,
           radio_heard = 0, run_requests = 0, chunks = 0, status_acks = 0;
};

class SimDongle : public AirListener {
 public:
  SimDongle(Air& air, int index, DongleConfig cfg);
  ~SimDongle() override;

  // The version may change on the air's thread when an update is taken; read it through
  // Air::call while the world runs.
  const DongleConfig& config() const { return cfg_; }
  int index() const { return index_; }

  // Serial side (any thread).
  bool open();  // false when it fails to open or is unplugged / already open
  void close();
  bool is_open();
  void host_write(const uint8_t* p, int n);
  void set_reset_line(bool on);
  // Up to max bytes, waiting up to timeout_ms program ms; -1 when unplugged.
  int host_read(uint8_t* buf, int max, int timeout_ms);
  void host_purge();
  void host_interrupt();
  // Pulls the dongle out: every serial call fails from now on.
  void unplug();
  // Flips one payload bit in each of the next n frames to the host (their CRC goes bad).
  void damage_next_frames(int n);
  bool plugged();

  DongleCounters counters();
  // The state last set up by `k` (flags, net, serial).
  void setup_state(int& flags, int& net, uint32_t& target);

  // Air side (air's thread).
  void on_air_frame(const std::vector<uint8_t>& frame, int signal) override;

 private:
  void handle_frame(const std::vector<uint8_t>& f);  // type + payload (air's thread)
  void handle_bytes(std::vector<uint8_t> bytes);
  void send_to_host(uint8_t type, const uint8_t* payload, int n);
  void boot();
  void take_firmware();
  void begin_firmware();
  void firmware_chunk(const uint8_t* p, int n);
  void run_next(const std::vector<uint8_t>& reply);

  Air& air_;
  int index_;
  DongleConfig cfg_;

  std::mutex m_;  // serial side and counters
  std::condition_variable cv_;
  std::deque<uint8_t> to_host_;
  bool open_ = false, plugged_ = true, interrupted_ = false;
  DongleCounters counters_;
  int damage_next_ = 0;

  // Air's thread only.
  uint64_t generation_ = 0;  // bumps on every reset, so stale boot jobs do nothing
  bool reset_line_ = false;
  std::vector<uint8_t> rx_;  // host bytes not yet framed
  bool booted_ = false, waiting_ack_ = false;
  int flags_ = 0, net_ = 0;
  uint32_t target_ = 0;
  int run_left_ = 0, run_source_ = 0;
  std::vector<uint8_t> run_request_;  // the last request of the current run
  // The image of a firmware update, from 2048 on; loading_ from the readiness request on.
  std::vector<uint8_t> firmware_;
  bool loading_ = false;
};

}  // namespace qlx::sim
