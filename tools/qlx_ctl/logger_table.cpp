#include "tools/qlx_ctl/logger_table.h"

#include <algorithm>

namespace qlx::ctl {
namespace {

// Beacons are a few percent late at times; a beat more than this late has missed some.
constexpr double LATE_SHARE = 1.5;
constexpr int64_t OFFLINE_GRACE_MS = 2000;
// Two dongles pass one beacon on a moment apart.
constexpr int64_t ECHO_MS = 300;

int64_t period_of(const LoggerState& s) {
  return s.period_ms > 0 ? s.period_ms : DEFAULT_PERIOD_MS;
}

// The interval of a logger from the gaps between its beacons: gaps that skipped beacons
// (lost on the air) do not stretch it, and a logger set to a longer interval still gets it
// after a few beats.
int64_t next_period(int64_t period, int64_t gap) {
  if (gap <= 0) return period;
  if (period <= 0) return gap;
  if (double(gap) <= LATE_SHARE * double(period)) return (3 * period + gap) / 4;
  return std::min(gap, period + period / 4);
}

}  // namespace

int LoggerTable::expire_after_s(const LoggerState& s) {
  int64_t s3 = (3 * period_of(s) + OFFLINE_GRACE_MS + 999) / 1000;
  return int((s3 + 9) / 10 * 10);
}

int64_t LoggerTable::offline_at(const LoggerState& s) {
  return s.last_seen_ms + 3 * period_of(s) + OFFLINE_GRACE_MS;
}

BeaconChange LoggerTable::apply(const Beacon& b, const std::string& interface,
                                uint32_t* forgotten) {
  BeaconChange c;
  if (forgotten) *forgotten = 0;
  if (loggers_.size() >= max_loggers && !loggers_.count(b.serial)) {
    auto oldest = std::min_element(loggers_.begin(), loggers_.end(), [](auto& x, auto& y) {
      return x.second.last_seen_ms < y.second.last_seen_ms;
    });
    if (forgotten) *forgotten = oldest->first;
    loggers_.erase(oldest);
  }
  auto [it, fresh] = loggers_.try_emplace(b.serial);
  LoggerState& s = it->second;
  int expire_before = expire_after_s(s);
  int status_before = s.status;
  if (!fresh && s.online && b.time_ms - s.last_seen_ms <= ECHO_MS && b.command == s.last_command &&
      b.message_id == s.last_message_id && b.text == s.last_text) {
    c.echo = true;
    if (b.signal > s.signal) {
      c.better_signal = true;
      s.signal = b.signal;
      s.dongle = b.dongle;
    }
    return c;
  }
  s.last_command = b.command;
  s.last_message_id = b.message_id;
  s.last_text = b.text;
  if (fresh) {
    s.serial = b.serial;
    s.first_seen_ms = b.time_ms;
    c.events.push_back({b.serial, "new", b.time_ms});
    c.entities_changed = true;
  } else if (b.time_ms > s.last_seen_ms) {
    // Two dongles hearing one beacon report it twice, a moment apart.
    int64_t gap = b.time_ms - s.last_seen_ms;
    s.period_ms = next_period(s.period_ms, gap);
  }
  if (!s.online) c.came_online = true;
  s.online = true;
  s.beacons++;
  s.net = b.net;
  s.interface = interface;
  s.dongle = b.dongle;
  s.signal = b.signal;
  s.status = b.status;
  s.last_seen_ms = std::max(s.last_seen_ms, b.time_ms);

  bool was_alarm = !fresh && status_alarm(status_before);
  if (status_alarm(s.status) && !was_alarm) c.events.push_back({b.serial, "alarm", b.time_ms});
  if (!fresh && was_alarm && !status_alarm(s.status))
    c.events.push_back({b.serial, "alarm_cleared", b.time_ms});
  if (status_boot_loader(s.status) && (fresh || !status_boot_loader(status_before)))
    c.events.push_back({b.serial, "boot_loader", b.time_ms});

  for (const LiveValue& v : live_values_of(b.text)) {
    if (!s.values.count(v.quantity)) c.entities_changed = true;
    s.values[v.quantity] = {v.name, v.unit, v.value, b.time_ms};
  }
  if (auto volts = battery_volts_of(b.text)) {
    if (!s.battery_v) c.entities_changed = true;
    bool was_low = s.battery_v && *s.battery_v < low_battery_v;
    if (*volts < low_battery_v && !was_low)
      c.events.push_back({b.serial, "low_battery", b.time_ms});
    s.battery_v = volts;
    s.battery_time_ms = b.time_ms;
  }
  if (expire_after_s(s) != expire_before) c.entities_changed = true;
  return c;
}

std::vector<uint32_t> LoggerTable::expire(int64_t now_ms) {
  std::vector<uint32_t> gone;
  for (auto& [serial, s] : loggers_)
    if (s.online && now_ms > offline_at(s)) {
      s.online = false;
      gone.push_back(serial);
    }
  return gone;
}

LoggerState* LoggerTable::find(uint32_t serial) {
  auto it = loggers_.find(serial);
  return it == loggers_.end() ? nullptr : &it->second;
}

}  // namespace qlx::ctl
