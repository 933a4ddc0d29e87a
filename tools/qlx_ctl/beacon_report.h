#pragma once
// One beacon as the driver reports it ("$Y" lines): who sent it, how well which dongle heard
// it, its status byte and the text it carried, and what that text says (live values,
// battery).
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace qlx::ctl {

struct Beacon {
  uint32_t serial = 0;
  int net = 0;
  int dongle = 0;  // index of the dongle that heard it
  int signal = 0;
  int status = 0;   // status byte of the logger's last status beacon
  int command = 0;  // 0xF5 status, 0x00 text, 0xF6 plain
  int message_id = 0;
  std::string text;
  int64_t time_ms = 0;  // UTC, when it was heard
};

// The fields after "$Y"; nothing when the line is not a beacon report.
std::optional<Beacon> parse_beacon_line(const char* fields, int64_t time_ms);

// Beacons as JSON lines between a watcher of one interface and the watcher that gathers many.
nlohmann::json beacon_json(const Beacon& b);
std::optional<Beacon> beacon_from_json(const nlohmann::json& j);

// What the status byte says.
bool status_boot_loader(int status);  // the logger runs its boot loader
bool status_alarm(int status);        // an alarm now
bool status_alarm_seen(int status);   // an alarm since the last read-out
bool status_recording(int status);

struct LiveValue {
  std::string quantity;  // "ch1": the channel number, the key of entities and payloads
  std::string name;      // "Ch.1", as the logger names it
  double value = 0;
  std::string unit;  // as a reader expects it: "°C" for the loggers' "oC"
};

// The channel values a beacon's text holds ("Ch.1 21.35 oC; Ch.2 55.10 %rH", also inside an
// alarm message); none for other texts.
std::vector<LiveValue> live_values_of(const std::string& text);
// The battery voltage a text beacon holds ("Name: Bat 3.600V").
std::optional<double> battery_volts_of(const std::string& text);
// The loggers' unit texts as readers write them.
std::string normal_unit(const std::string& unit);

}  // namespace qlx::ctl
