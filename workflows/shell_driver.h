#pragma once
// The workflows' and windows' view of the interface driver. They reach the driver only
// through this seam, so they run on the real driver client or on a scripted driver in tests.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "workflows/bus_scan.h"

namespace qlx {

// One entry of the driver's device list as the window uses it. The name fields belong to
// the window; the driver clears them when the entry's serial number changes.
struct ShellDevice {
  uint8_t net = 0;
  uint32_t serial = 0;
  int age = 0;  // seconds since last heard
  int best_signal = 0;
  int best_interface = -1;       // B, -1 unknown
  int addressed_interface = -1;  // A, -1 none
  uint8_t hello_status = 0;
  bool name_loaded = false;
  std::string name;
};

struct ShellStatus {
  int bytes_received = 0;
  int progress = 0;
  int signal = 0;
  int last_result = 0;
  int echo_rate = 0;  // bytes per second of the running echo test
};

struct ImageBuffer;
constexpr int BAND_SCAN_SAMPLES = 128;
// What a firmware sender returns when the previous batch still runs (the code "Not Finished").
constexpr int IMAGE_NOT_SENT = -2;

// link_kind: bit 1 USB dongles, bit 2 a TCP interface.
constexpr int SHELL_LINK_ANY = 3;
constexpr int SHELL_LIST_MAX = 249;  // entries the window lists
// Bytes of device memory from address 2048 that an identify brings: the parameter image.
constexpr int SHELL_PAR_READ = 3080;

class ShellDriver {
 public:
  virtual ~ShellDriver() = default;

  // Creates the history line queue, starts the client and connects the interface.
  virtual void start(const std::string& iface) = 0;
  // Disconnects what is connected and connects the named interface: 0 or a negative code.
  // May take seconds; the window calls it off the user-interface thread.
  virtual int connect(const std::string& iface) = 0;
  virtual void stop() = 0;
  // Sends a batch ("@" separates lines): link_status after sending.
  virtual int command(const std::string& text) = 0;
  virtual void cancel() = 0;
  // "s17 $%x $%x": the device becomes the target of the following commands.
  virtual int select(int net, int serial) = 0;
  // The device-list set-up from the settings; with clear the driver forgets its list.
  virtual int list_mode(bool clear) = 0;
  // The next history line; false when the queue is empty.
  virtual bool next_report(std::string& line) = 0;

  virtual int link_status() const = 0;  // -1 no link, 0 idle, 1 batch running
  virtual int dongle_count() const = 0;
  virtual int link_kind() const = 0;
  virtual int camera_interface() const = 0;
  virtual void clear_camera_interface() = 0;
  virtual bool list_complete() const = 0;
  virtual void set_list_complete(bool v) = 0;
  virtual int list_changed() const = 0;
  virtual void set_list_changed(int v) = 0;
  // The window's copy of dongle_count; the driver lowers it to force a refresh.
  virtual int interfaces_shown() const = 0;
  virtual void set_interfaces_shown(int v) = 0;
  // Ticks until the next device-list request; the driver shortens it for a new device.
  virtual int poll_countdown() const = 0;
  virtual void set_poll_countdown(int v) = 0;
  virtual ShellStatus status() const = 0;
  // The serial of the main window's current device (-1 none), for the driver's own use.
  virtual void set_selected_serial(int serial) = 0;

  virtual int listed_count() const = 0;
  virtual void set_listed_count(int n) = 0;
  virtual ShellDevice device(int i) const = 0;
  virtual void set_device_name(int i, const std::string& name) = 0;

  virtual std::string signal_bar(int value) const = 0;
  virtual std::string result_name(int code) const = 0;

  // Device data a batch leaves behind; read them only once the batch has ended.
  // The identify reply; clear_identify also fills the parameter image with 0xFF.
  virtual std::vector<uint8_t> identify_reply() const = 0;
  virtual void clear_identify() = 0;
  // The 3080 bytes of device memory from address 2048 that an identify brings.
  virtual std::vector<uint8_t> par_image() const = 0;
  virtual std::vector<uint8_t> measure_reply() const = 0;
  virtual void clear_measure() = 0;

  // A read-out writes into `file` from device address `address` on; the byte count starts
  // at 0. The workflow opens and closes the file and takes it back before closing it.
  virtual void upload_begin(std::FILE* file, int address) = 0;
  // Where the next attempt continues (the driver advances it).
  virtual int upload_address() const = 0;
  virtual void upload_end() = 0;
  // A picture fetch writes into `file`; fetch_ok() turns false when data could not be
  // written.
  virtual void fetch_begin(std::FILE* file) = 0;
  virtual int fetch_count() const = 0;
  virtual bool fetch_ok() const = 0;
  virtual void fetch_end() = 0;
  // The connected interface as a file-name part (its name, port and host).
  virtual std::string interface_tag() const = 0;

  // Writes to the selected device the 128-byte blocks of a parameter image that the change
  // mask names; the whole image through BOOT mode for the coefficients. link_status after
  // sending, -1 when the batch could not be sent.
  virtual int write_params(const uint8_t* image, int length, uint32_t change_mask) = 0;
  virtual int write_coeffs(const uint8_t* image, int length) = 0;

  // The connected interface as the person chose it ("(PC local)", an entry of the server
  // list), for records of what was read through it.
  virtual std::string interface_name() const { return interface_tag(); }

  // The serial number of interface i as the driver reported it (0 none).
  virtual uint32_t dongle_serial(int i) const = 0;
  // The last band scan (BAND_SCAN_SAMPLES levels into out); the view marks a scan it has
  // drawn by setting its first level to 1, and the next scan overwrites it.
  virtual void band_scan(uint8_t* out) const = 0;
  virtual void band_scan_drawn() = 0;
  // The firmware batches: dongle firmware, and a device image with chunk type 'A' (ARM) or
  // 'W' (through the boot loader). 1 when the batch went out; -1 when a frame was not
  // delivered (the batch is canceled); -2 when the previous batch is still running and
  // nothing was sent.
  virtual int send_dongle_image(const ImageBuffer& img) = 0;
  virtual int send_device_image(const ImageBuffer& img, char type) = 0;

  // Sensor-bus scans. scan_begin empties the scan table and lets the driver take the
  // current device's scan replies into it (scan state 0); scan_state is then 0 until the
  // replies complete (1) or fail (-1). scan_take_seen tells once whether a "T" reply came
  // since the last call. scan_finish stops taking replies and returns the state it found.
  virtual void scan_begin() {}
  virtual int scan_state() const { return 1; }
  virtual bool scan_take_seen() { return false; }
  virtual int scan_finish() { return scan_state(); }
  virtual BusScanResults scan_results() const { return {}; }
};

}  // namespace qlx
