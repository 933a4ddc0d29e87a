/*
 * Declares the ShellDriver that works on this program's own driver client. Apart from the poll
 * countdown and the selected serial, which are kept here, the values it reports come from the
 * client's shared state. Those two are atomic because the client thread reaches them through the
 * hooks while the shell uses them.
 */
#pragma once
// The shell's driver: the driver client of this program, local dongles or TCP.
#include <atomic>

#include "workflows/shell_driver.h"

namespace qlx {

// The hooks set by the constructor hold this object's address, so it must stay in place until its
// destructor has removed them. The atomic members already rule out copying.
class ClientDriver : public ShellDriver {
 public:
  ClientDriver();
  ~ClientDriver() override;

  void start(const std::string& iface) override;
  int connect(const std::string& iface) override;
  void stop() override;
  int command(const std::string& text) override;
  void cancel() override;
  int select(int net, int serial) override;
  int list_mode(bool clear) override;
  bool next_report(std::string& line) override;

  int link_status() const override;
  int dongle_count() const override;
  int link_kind() const override;
  int camera_interface() const override;
  void clear_camera_interface() override;
  bool list_complete() const override;
  void set_list_complete(bool v) override;
  int list_changed() const override;
  void set_list_changed(int v) override;
  int interfaces_shown() const override;
  void set_interfaces_shown(int v) override;
  // Nothing in this class counts it down; it changes through the setter and the new-logger hook.
  int poll_countdown() const override { return poll_countdown_; }
  void set_poll_countdown(int v) override { poll_countdown_ = v; }
  ShellStatus status() const override;
  // Changes only what the hook reports to the client. Unlike select(), it sends nothing and does
  // not wait.
  void set_selected_serial(int serial) override { selected_serial_ = serial; }

  int listed_count() const override;
  void set_listed_count(int n) override;
  ShellDevice device(int i) const override;
  void set_device_name(int i, const std::string& name) override;

  std::string signal_bar(int value) const override;
  std::string result_name(int code) const override;

  std::vector<uint8_t> identify_reply() const override;
  void clear_identify() override;
  std::vector<uint8_t> par_image() const override;
  std::vector<uint8_t> measure_reply() const override;
  void clear_measure() override;
  void upload_begin(std::FILE* file, int address) override;
  int upload_address() const override;
  void upload_end() override;
  // Call it before the fetch command and fetch_end before closing the file, which stays the
  // caller's to close.
  void fetch_begin(std::FILE* file) override;
  int fetch_count() const override;
  bool fetch_ok() const override;
  void fetch_end() override;
  std::string interface_tag() const override;
  void scan_begin() override;
  int scan_state() const override;
  bool scan_take_seen() override;
  // 0 when this call stopped a running scan, otherwise the state in which the scan had already
  // ended.
  int scan_finish() override;
  BusScanResults scan_results() const override;
  int write_params(const uint8_t* image, int length, uint32_t change_mask) override;
  int write_coeffs(const uint8_t* image, int length) override;

  std::string interface_name() const override;

  uint32_t dongle_serial(int i) const override;
  void band_scan(uint8_t* out) const override;
  void band_scan_drawn() override;
  // Both image senders return IMAGE_NOT_SENT when the previous batch still runs after the wait.
  int send_dongle_image(const ImageBuffer& img) override;
  int send_device_image(const ImageBuffer& img, char type) override;

 protected:
  // A batch still running makes the client wait up to 30 s before the next one; that wait
  // runs here, so a window can keep its events flowing meanwhile. This one just blocks.
  virtual void wait_idle() const;

 private:
  // Starts at the same value to which the new-logger hook lowers it.
  std::atomic<int> poll_countdown_{4};
  // Reported as -1 until the shell sets a serial.
  std::atomic<int> selected_serial_{-1};
};

}  // namespace qlx
