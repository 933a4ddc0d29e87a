// Real dongles through libftdi. What the dongle firmware expects of the line: 460800 baud 8N1,
// RTS/CTS, the shortest latency the chip allows, a reset pulse on DTR.
#include <ftdi.h>
#include <libusb.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "common/core/clock.h"
#include "common/core/log.h"
#include "driver/link/dongle_transport.h"

namespace qlx {
namespace {

// Devices this process holds open, by USB position, so that a second open by the same
// description takes the next dongle.
std::mutex& open_lock() {
  static std::mutex m;
  return m;
}
std::set<std::string>& open_devices() {
  static std::set<std::string> s;
  return s;
}

std::string usb_key(libusb_device* dev) {
  uint8_t ports[8];
  int n = libusb_get_port_numbers(dev, ports, 8);
  std::string k = std::to_string(libusb_get_bus_number(dev)) + "-";
  for (int i = 0; i < n; ++i) k += std::to_string(ports[i]) + ".";
  return k + std::to_string(libusb_get_device_address(dev));
}

struct Found {
  std::string description;
  std::string key;
};

// Walks the attached FTDI devices; fn(dev, description) returns true to stop.
template <typename Fn>
int walk_devices(ftdi_context* ctx, Fn fn, int* unreadable = nullptr) {
  ftdi_device_list* list = nullptr;
  int n = ftdi_usb_find_all(ctx, &list, 0, 0);
  if (n < 0) return -1;
  for (ftdi_device_list* p = list; p; p = p->next) {
    char desc[128] = "";
    // Devices the user may not open have no readable strings; they are skipped.
    if (ftdi_usb_get_strings(ctx, p->dev, nullptr, 0, desc, sizeof desc, nullptr, 0) < 0) {
      if (unreadable) ++*unreadable;
      continue;
    }
    if (fn(p->dev, std::string(desc))) break;
  }
  ftdi_list_free(&list);
  return n;
}

class FtdiPort : public DonglePort {
 public:
  FtdiPort(ftdi_context* ctx, std::string key) : ctx_(ctx), key_(std::move(key)) {}
  ~FtdiPort() override { close(); }

  int set_reset_line(bool on) override { return ok() ? ftdi_setdtr(ctx_, on ? 1 : 0) : -1; }
  int release_second_line() override { return ok() ? ftdi_setrts(ctx_, 0) : -1; }
  int set_baud_rate(int baud) override { return ok() ? ftdi_set_baudrate(ctx_, baud) : -1; }
  int set_8n1() override {
    return ok() ? ftdi_set_line_property(ctx_, BITS_8, STOP_BIT_1, NONE) : -1;
  }
  int set_timeouts(int read_ms, int write_ms) override {
    if (!ok()) return -1;
    // Reads are bounded per call by read(); a long USB transfer time-out would only delay
    // noticing an unplugged dongle.
    ctx_->usb_read_timeout = read_ms < 100 ? read_ms : 100;
    ctx_->usb_write_timeout = write_ms;
    return 0;
  }
  int set_flow_rts_cts(bool on) override {
    return ok() ? ftdi_setflowctrl(ctx_, on ? SIO_RTS_CTS_HS : SIO_DISABLE_FLOW_CTRL) : -1;
  }
  int set_latency(int ms) override { return ok() ? ftdi_set_latency_timer(ctx_, uint8_t(ms)) : -1; }

  int read(uint8_t* buf, int max, int timeout_ms) override {
    if (!ok()) return -1;
    uint64_t end = tick_ms() + uint64_t(timeout_ms);
    for (;;) {
      if (interrupted_.exchange(false)) return 0;
      auto t0 = std::chrono::steady_clock::now();
      // Returns after the chip's latency timer when nothing came, so this is no busy loop.
      int r = ftdi_read_data(ctx_, buf, max);
      if (r < 0) return -1;
      if (r > 0) return r;
      if (tick_ms() >= end) return 0;
      if (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(1))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  int write(const uint8_t* buf, int n) override {
    return ok() ? ftdi_write_data(ctx_, buf, n) : -1;
  }
  int purge() override { return ok() ? ftdi_tcioflush(ctx_) : -1; }
  void interrupt() override { interrupted_ = true; }
  int close() override {
    if (!ctx_) return 0;
    int r = ftdi_usb_close(ctx_);
    ftdi_free(ctx_);
    ctx_ = nullptr;
    std::lock_guard<std::mutex> g(open_lock());
    open_devices().erase(key_);
    return r < 0 ? -1 : 0;
  }

 private:
  bool ok() const { return ctx_ != nullptr; }
  ftdi_context* ctx_;
  std::string key_;
  std::atomic<bool> interrupted_{false};
};

class FtdiTransport : public DongleTransport {
 public:
  int list(std::vector<std::string>& out) override {
    std::lock_guard<std::mutex> g(open_lock());
    out.clear();
    ftdi_context* ctx = ftdi_new();
    if (!ctx) return -1;
    int unreadable = 0;
    int n = walk_devices(
        ctx,
        [&](libusb_device*, const std::string& d) {
          out.push_back(d);
          return false;
        },
        &unreadable);
    ftdi_free(ctx);
    if (n < 0) {
      log_printf("ftdi: listing USB devices failed\n");
      return -1;
    }
    // Said once per change, not on every look for a dongle being plugged in.
    bool news = unreadable != last_unreadable_;
    last_unreadable_ = unreadable;
    if (unreadable > 0 && news)
      log_printf(
          "ftdi: %d FTDI device(s) cannot be read (no access: is the dongle udev rule "
          "installed?)\n",
          unreadable);
    return int(out.size());
  }

  std::unique_ptr<DonglePort> open(const std::string& description) override {
    std::lock_guard<std::mutex> g(open_lock());
    ftdi_context* ctx = ftdi_new();
    if (!ctx) return nullptr;
    std::string key;
    bool opened = false;
    walk_devices(ctx, [&](libusb_device* dev, const std::string& d) {
      if (d != description) return false;
      std::string k = usb_key(dev);
      if (open_devices().count(k)) return false;
      int r = ftdi_usb_open_dev(ctx, dev);
      if (r < 0) {
        log_printf(
            "ftdi: opening '%s' failed: %s%s\n", d.c_str(), ftdi_get_error_string(ctx),
            r == -8 ? " (no access to the USB device: is the dongle udev rule installed?)" : "");
        return false;
      }
      key = k;
      opened = true;
      return true;
    });
    if (!opened) {
      ftdi_free(ctx);
      return nullptr;
    }
    open_devices().insert(key);
    return std::make_unique<FtdiPort>(ctx, key);
  }

  std::string name() const override { return "ftdi"; }
  int inaccessible() const override { return last_unreadable_; }

 private:
  int last_unreadable_ = 0;
};

}  // namespace

std::unique_ptr<DongleTransport> make_ftdi_transport() {
  return std::make_unique<FtdiTransport>();
}

}  // namespace qlx
