#pragma once
// The simulated air between the dongles and the devices of a world (loggers, sensors).
//
// Everything in a world runs on one thread, the air's: dongle firmware, devices, timers. A
// device therefore needs no locks for its own state as long as it only acts inside the calls
// it gets from the air and inside functions it schedules on it.
//
// Timing: the radio runs at 38400 bit/s (10 bits per byte on air) and a frame starts a
// turnaround after the air fell silent, so one request and its reply cost what they would
// over the real radio. Frames are lost at the world's loss rate.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace qlx::sim {

class Air;

// A device on the air. Radio frames are whole frames as on air: rlen first, the radio CRC
// last (rlen, net, destination[3], seq, source[3], command, data, CRC[2]).
class AirDevice {
 public:
  virtual ~AirDevice() = default;
  // A frame that dongle `dongle` transmitted and this device is in reach of. wake is set for
  // a wake transmission (the long preamble that reaches sleeping radios). The device answers
  // with air.transmit(*this, reply), now or from a function it schedules.
  virtual void on_radio(Air& air, int dongle, const std::vector<uint8_t>& frame, bool wake) = 0;
  // Called every Air::TICK_MS of program time (beacons, clocks, measurements).
  virtual void on_tick(Air& air, uint64_t now_ms) {
    (void)air;
    (void)now_ms;
  }
  // Signal value between this device and the dongle, 1 (weak) .. 255 (strong); 0 out of
  // reach. Used in both directions.
  virtual int signal_to(int dongle) const = 0;
};

// What a dongle gets from the air: a frame some device transmitted, with its signal value.
class AirListener {
 public:
  virtual ~AirListener() = default;
  virtual void on_air_frame(const std::vector<uint8_t>& frame, int signal) = 0;
};

class Air {
 public:
  static constexpr int BIT_RATE = 38400;
  static constexpr int TURNAROUND_MS = 3;
  static constexpr int TICK_MS = 100;

  explicit Air(uint32_t seed);
  ~Air();
  Air(const Air&) = delete;
  Air& operator=(const Air&) = delete;

  // Program milliseconds (the clock of clock.h).
  uint64_t now() const;
  // Air time of n bytes in ms, rounded up.
  static int air_ms(int n) { return (n * 10 * 1000 + BIT_RATE - 1) / BIT_RATE; }

  // A device transmits: every dongle in reach hears the frame when its air time is over.
  void transmit(AirDevice& from, std::vector<uint8_t> frame);
  // Dongle `dongle` transmits: every device in reach hears it when its air time is over.
  // Returns the program time at which the transmission ends.
  uint64_t transmit_from_dongle(int dongle, std::vector<uint8_t> frame, bool wake);
  // Extra air time of a wake transmission's preamble.
  int wake_preamble_ms = 150;

  // Runs fn on the air's thread after delay_ms program milliseconds (0: as soon as possible).
  // Safe from any thread.
  void schedule(uint64_t delay_ms, std::function<void()> fn);
  // Runs fn on the air's thread and waits for it (tests looking at device state).
  void call(const std::function<void()>& fn);

  // Seeded randomness; only on the air's thread.
  std::mt19937& rng() { return rng_; }
  // Probability that one frame on air is lost (both directions); set before start.
  double frame_loss = 0.0;

  void add_device(std::unique_ptr<AirDevice> d);
  int device_count() const { return int(devices_.size()); }
  AirDevice& device(int i) { return *devices_[i]; }
  // Dongle index -> its receiver; set by the world.
  void set_listener(int dongle, AirListener* l) { listeners_[dongle] = l; }

  void start();
  void stop();  // joins the thread; pending events are dropped

 private:
  struct Job {
    uint64_t at;
    uint64_t order;
    std::function<void()> fn;
  };
  void run();
  uint64_t air_slot(int n);  // start time of a frame of n bytes on the shared channel

  std::mutex m_;
  std::condition_variable cv_;
  std::multimap<std::pair<uint64_t, uint64_t>, std::function<void()>> jobs_;
  uint64_t next_order_ = 0;
  bool stop_ = false;
  std::thread thread_;
  std::atomic<std::thread::id> thread_id_{};
  std::atomic<bool> running_{false};
  std::mt19937 rng_;
  uint64_t busy_until_ = 0;  // air's thread only
  uint64_t next_tick_ = 0;
  std::vector<std::unique_ptr<AirDevice>> devices_;
  std::map<int, AirListener*> listeners_;
};

}  // namespace qlx::sim
