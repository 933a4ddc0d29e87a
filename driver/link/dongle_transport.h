#pragma once
// The seam under the dongle link: how the driver finds, opens and talks to a USB radio
// dongle. The `ftdi` transport drives real dongles; a program may register others, as those
// that offer simulated dongles register `sim`, which connects to simulated dongle firmware
// through the same byte stream, so everything above it runs unchanged.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qlx {

// One opened dongle. Every call returns 0 (or a byte count) on success and a negative value
// on failure; after an unplug every call fails.
class DonglePort {
 public:
  virtual ~DonglePort() = default;
  // The line that resets the dongle's radio processor while it is on.
  virtual int set_reset_line(bool on) = 0;
  // The second modem-control line, released when the dongle is closed.
  virtual int release_second_line() = 0;
  virtual int set_baud_rate(int baud) = 0;
  virtual int set_8n1() = 0;
  virtual int set_timeouts(int read_ms, int write_ms) = 0;
  virtual int set_flow_rts_cts(bool on) = 0;
  virtual int set_latency(int ms) = 0;
  // Waits up to timeout_ms (program milliseconds) for bytes and returns how many were read
  // (up to max), 0 when none came; negative when the device is gone.
  virtual int read(uint8_t* buf, int max, int timeout_ms) = 0;
  // Returns the number of bytes written.
  virtual int write(const uint8_t* buf, int n) = 0;
  // Drops what is buffered in both directions.
  virtual int purge() = 0;
  // Makes a read that is blocked now, or the next one, return at once (used to stop the
  // receive thread).
  virtual void interrupt() = 0;
  virtual int close() = 0;
};

class DongleTransport {
 public:
  virtual ~DongleTransport() = default;
  // Descriptions of the attached dongles, in the library's order; negative on failure.
  virtual int list(std::vector<std::string>& descriptions) = 0;
  // Opens a dongle with this description that is not open yet; nullptr on failure.
  virtual std::unique_ptr<DonglePort> open(const std::string& description) = 0;
  // A name for logs: "ftdi" or "sim".
  virtual std::string name() const = 0;
  // After list(): devices it saw but may not read (no permission), so not listed.
  virtual int inaccessible() const { return 0; }
};

// The transport of this process, made on first use from QLX_DONGLES: "ftdi" (default), or
// "NAME" or "NAME:ARGUMENT" of a registered transport ("sim", "sim:FILE.json"). An unusable
// setting gives a transport that lists no dongles and logs why.
DongleTransport& dongle_transport();

// Makes the transport NAME for QLX_DONGLES=NAME:ARGUMENT (argument empty for plain NAME);
// nullptr with `error` set when the argument is unusable.
using DongleTransportFactory = std::function<std::unique_ptr<DongleTransport>(
    const std::string& argument, std::string& error)>;
// Offers a transport to QLX_DONGLES under `name`; at program start, before the first use.
// `forms` shows how to name it, for the message about an unknown one ("sim or sim:FILE.json").
void register_dongle_transport(const std::string& name, const std::string& forms,
                               DongleTransportFactory make);
// Replaces the transport (tests, the daemon); nullptr frees it so the next use reads
// QLX_DONGLES again. Only while no dongle is open.
void set_dongle_transport(std::unique_ptr<DongleTransport> t);

std::unique_ptr<DongleTransport> make_ftdi_transport();

}  // namespace qlx
