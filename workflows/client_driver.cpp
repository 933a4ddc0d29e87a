/*
 * Answers the shell's calls from the state shared through client() and passes commands on to the
 * driver client's functions. Calls that start a batch go through wait_idle first, and cancel does
 * not, so it can reach a running batch. Device entries, replies and scan tables are handed out as
 * copies, so a caller keeps no pointer into shared state. Uploads, fetches and scans are bracketed
 * by begin and end calls around the command.
 */
#include "workflows/client_driver.h"

#include <algorithm>
#include <cstring>

#include "common/core/clock.h"
#include "driver/client/client_api.h"
#include "driver/radio/signal_bar.h"

namespace qlx {

ClientDriver::ClientDriver() {
  WindowHooks& h = client().hooks;
  // Called on the client thread: only atomics here.
  h.new_logger = [this] {
    // Only lowers the countdown: 20 becomes 4, while 2 stays 2, so a new logger cannot put off a
    // poll that is already near.
    if (poll_countdown_ > 4) poll_countdown_ = 4;
  };
  h.selected_serial = [this] { return long(selected_serial_.load()); };
}

ClientDriver::~ClientDriver() {
  // Both hooks captured this object's address, so they must be emptied before it goes. There is
  // one set of hooks for the program, so two ClientDrivers at a time would replace and clear each
  // other's.
  WindowHooks& h = client().hooks;
  h.new_logger = nullptr;
  h.selected_serial = nullptr;
}

void ClientDriver::start(const std::string& iface) {
  drv_start(iface);
}
int ClientDriver::connect(const std::string& iface) {
  return drv_connect(iface);
}
void ClientDriver::stop() {
  drv_stop();
}

void ClientDriver::wait_idle() const {
  // Link status 1 means a batch is still running; with any other status there is nothing to wait
  // for.
  if (link_status() == 1) drv_wait_idle();
}

int ClientDriver::command(const std::string& text) {
  wait_idle();
  return drv_command(text);
}

void ClientDriver::cancel() {
  drv_cancel();
}

int ClientDriver::select(int net, int serial) {
  wait_idle();
  return drv_select(net, serial);
}

int ClientDriver::list_mode(bool clear) {
  wait_idle();
  return drv_list_mode(clear);
}

bool ClientDriver::next_report(std::string& line) {
  char buf[512];
  int n = drv_next_report(buf);
  if (n <= 0) return false;
  // The length comes from the terminating zero; n only tells whether there was a line. With none,
  // the caller's string is left untouched.
  line.assign(buf, std::strlen(buf));
  return true;
}

int ClientDriver::link_status() const {
  return client().link.link_status;
}
int ClientDriver::dongle_count() const {
  return client().status.dongle_count;
}
int ClientDriver::link_kind() const {
  return client().link.link_kind;
}
int ClientDriver::camera_interface() const {
  return client().status.camera_interface ? 1 : 0;
}
void ClientDriver::clear_camera_interface() {
  client().status.camera_interface = false;
}
bool ClientDriver::list_complete() const {
  return client().devices.list_complete;
}
void ClientDriver::set_list_complete(bool v) {
  client().devices.list_complete = v;
}
int ClientDriver::list_changed() const {
  return client().devices.list_changed;
}
void ClientDriver::set_list_changed(int v) {
  client().devices.list_changed = v;
}
int ClientDriver::interfaces_shown() const {
  return client().status.interfaces_shown;
}
void ClientDriver::set_interfaces_shown(int v) {
  client().status.interfaces_shown = v;
}

ShellStatus ClientDriver::status() const {
  const DriverStatus& s = client().status;
  // Filled by position, so the order must follow the fields of ShellStatus.
  return {s.bytes_received, s.progress, s.signal, s.last_result, s.echo_rate};
}

uint32_t ClientDriver::dongle_serial(int i) const {
  const DriverStatus& s = client().status;
  if (i < 0 || i >= int(std::size(s.dongle_serials))) return 0;
  return s.dongle_serials[i];
}

void ClientDriver::band_scan(uint8_t* out) const {
  // The caller's buffer must hold BAND_SCAN_SAMPLES bytes.
  std::memcpy(out, client().buffers.band_scan, BAND_SCAN_SAMPLES);
}

void ClientDriver::band_scan_drawn() {
  // The mark is written into the first sample itself, so that sample's value is lost.
  client().buffers.band_scan[0] = 1;
}

// The writers give 1 both for a batch that went out and for one they did not send because
// the previous batch still runs; only the link tells them apart.
int ClientDriver::send_dongle_image(const ImageBuffer& img) {
  wait_idle();
  // Asked after the wait, because wait_idle gives no result and may return with the batch still
  // running.
  if (link_status() == 1) return IMAGE_NOT_SENT;
  return dongle_image_send(img);
}

int ClientDriver::send_device_image(const ImageBuffer& img, char type) {
  wait_idle();
  if (link_status() == 1) return IMAGE_NOT_SENT;
  return image_send(img, type);
}

int ClientDriver::listed_count() const {
  return client().devices.listed_count;
}
void ClientDriver::set_listed_count(int n) {
  client().devices.listed_count = n;
}

ShellDevice ClientDriver::device(int i) const {
  ShellDevice d;
  // An index outside the table gives a default ShellDevice, not an error.
  if (i < 0 || i >= LISTED_MAX) return d;
  DeviceMirror& m = client().devices;
  // Held for the whole copy, so an entry is not read while set_device_name is half way through its
  // name.
  std::lock_guard<std::mutex> g(m.lock);
  const ListedDevice& e = m.entries[i];
  d.net = e.net;
  d.serial = e.serial;
  d.age = e.age;
  d.best_signal = e.best_signal;
  d.best_interface = e.best_interface;
  d.addressed_interface = e.addressed_interface;
  d.hello_status = e.hello_status;
  d.name_loaded = e.name_loaded;
  // strnlen stops at the limit even if no zero byte comes before it.
  d.name.assign(e.name, strnlen(e.name, DEVICE_NAME_MAX));
  return d;
}

void ClientDriver::set_device_name(int i, const std::string& name) {
  if (i < 0 || i >= LISTED_MAX) return;
  DeviceMirror& m = client().devices;
  std::lock_guard<std::mutex> g(m.lock);
  ListedDevice& e = m.entries[i];
  e.name_loaded = true;
  // Longer names are cut. The zero below can land at index DEVICE_NAME_MAX, so the array needs one
  // byte more than that.
  size_t n = std::min(name.size(), size_t(DEVICE_NAME_MAX));
  std::memcpy(e.name, name.data(), n);
  e.name[n] = 0;
}

std::string ClientDriver::signal_bar(int value) const {
  return qlx::signal_bar(value);
}
std::string ClientDriver::result_name(int code) const {
  return qlx::result_name(code);
}

std::vector<uint8_t> ClientDriver::identify_reply() const {
  const SharedBuffers& b = client().buffers;
  // The length is brought into the buffer's range before it is used: -1 gives an empty reply, and
  // a value above the buffer size gives the whole buffer.
  int n = std::clamp(b.ident_length.load(), 0, int(sizeof b.ident));
  return std::vector<uint8_t>(b.ident, b.ident + n);
}
void ClientDriver::clear_identify() {
  SharedBuffers& b = client().buffers;
  b.ident_length = 0;
  // The parameter image has no length to reset, so its content is overwritten; par_image() returns
  // the full buffer either way.
  std::memset(b.par_image, 0xFF, sizeof b.par_image);
}
std::vector<uint8_t> ClientDriver::par_image() const {
  const SharedBuffers& b = client().buffers;
  return std::vector<uint8_t>(b.par_image, b.par_image + sizeof b.par_image);
}
std::vector<uint8_t> ClientDriver::measure_reply() const {
  const SharedBuffers& b = client().buffers;
  int n = std::clamp(b.measure_length.load(), 0, int(sizeof b.measure));
  return std::vector<uint8_t>(b.measure, b.measure + n);
}
void ClientDriver::clear_measure() {
  client().buffers.measure_length = 0;
}

void ClientDriver::upload_begin(std::FILE* file, int address) {
  DriverStatus& s = client().status;
  s.bytes_received = 0;
  s.upload_address = address;
  // Set after the count and the address, so both already belong to this upload when the file
  // appears.
  s.upload_file = file;
}
int ClientDriver::upload_address() const {
  return client().status.upload_address;
}
void ClientDriver::upload_end() {
  client().status.upload_file = nullptr;
}
void ClientDriver::fetch_begin(std::FILE* file) {
  DriverStatus& s = client().status;
  s.fetch_file = file;
  s.fetch_count = 0;
  s.bytes_received = 0;
  // Raised last, once the file and both counters are ready. fetch_ok reads this same flag after
  // the transfer.
  s.fetch_active = true;
}
int ClientDriver::fetch_count() const {
  return client().status.fetch_count;
}
bool ClientDriver::fetch_ok() const {
  return client().status.fetch_active;
}
void ClientDriver::fetch_end() {
  // Only the file is dropped. The count and the flag stay readable, and fetch_picture asks for
  // both after this call.
  client().status.fetch_file = nullptr;
}
std::string ClientDriver::interface_tag() const {
  return name_prefix();
}
std::string ClientDriver::interface_name() const {
  return connected_interface();
}

int ClientDriver::write_params(const uint8_t* image, int length, uint32_t change_mask) {
  wait_idle();
  return drv_write_params(image, length, change_mask);
}

int ClientDriver::write_coeffs(const uint8_t* image, int length) {
  wait_idle();
  return drv_write_coeffs(image, length);
}

void ClientDriver::scan_begin() {
  scan_reset(client().scan);
}
int ClientDriver::scan_state() const {
  return client().scan.scan_state;
}
bool ClientDriver::scan_take_seen() {
  // Reads and clears in one step, so a reply that arrives in between is not lost but seen by the
  // next call.
  return client().scan.scan_seen.exchange(false);
}
int ClientDriver::scan_finish() {
  int expected = 0;
  // Only a scan still in state 0 is changed to SCAN_STOPPED, and 0 is returned. If it has already
  // ended, the exchange fails and puts the real state into expected, so a scan that completed
  // returns 1 and its state is kept.
  if (client().scan.scan_state.compare_exchange_strong(expected, SCAN_STOPPED)) return 0;
  return expected;
}

BusScanResults ClientDriver::scan_results() const {
  ScanResults& s = client().scan;
  // Held until the copy is complete, so sensors, records and totals come from one moment.
  std::lock_guard<std::mutex> g(s.lock);
  BusScanResults r;
  // After scan_finish has stopped a scan this is SCAN_STOPPED, which is why bus_scan_end puts its
  // own state over it.
  r.state = s.scan_state;
  r.error.assign(s.scan_error, strnlen(s.scan_error, sizeof s.scan_error));
  for (int i = 0; i < std::clamp(s.sensors_stored, 0, SCAN_MAX); ++i) {
    const ScannedSensor& x = s.sensors[i];
    W2Sensor w;
    w.address = uint16_t(x.id);
    w.kind = int(x.value_a);
    w.position = int(x.value_b);
    w.description.assign(x.name, strnlen(x.name, sizeof x.name));
    // Coefficients count only as a full set: 16 codes give 16, while 12 give 0, although the bytes
    // are copied below in either case.
    w.coeff_count = x.code_count == 16 ? 16 : 0;
    std::memcpy(w.coeffs, x.code, sizeof w.coeffs);
    r.w2.push_back(w);
  }
  // The announced count is passed on unclamped and can exceed the list: 5 announced and 3 stored
  // gives w2_total 5 with three entries.
  r.w2_total = s.sensors_expected;
  // Here the total is clamped and drives the loop, so ds_total always equals the size of ds.
  int total = std::clamp(s.records_total, 0, SCAN_MAX);
  for (int i = 0; i < total; ++i) {
    const ScanRecord& x = s.records[i];
    DsSensor d;
    // Each stored value is cut to its low byte, one for each of the eight id bytes.
    for (int k = 0; k < 8; ++k) d.id[k] = uint8_t(x.values[k]);
    d.number = x.index;
    d.position = int(x.i_value);
    d.temp_centi = int(x.t_value);
    r.ds.push_back(d);
  }
  r.ds_total = total;
  return r;
}

}  // namespace qlx
