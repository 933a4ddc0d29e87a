/*
 * Turns one reading of a logger's clock into a contact record, formats it as a JSON line and
 * appends that to the logger's file. clock_contact_of leaves pc_sync empty, so the caller fills it
 * in before appending; otherwise the line says "unknown".
 */
#include "common/formats/clock_contact_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace qlx {

std::string clock_contact_log_path(const std::string& data_dir, uint32_t serial) {
  // The mask keeps the serial at six hex digits, so the text of 28 characters fits.
  char b[40];
  std::snprintf(b, sizeof b, "/%06X/clock_contacts.jsonl", serial & 0xFFFFFFu);
  return data_dir + b;
}

ClockContact clock_contact_of(uint32_t serial, uint32_t rtc_2sec, int64_t sent_utc_ms,
                              int64_t answered_utc_ms, const ClockZone& zone,
                              const std::string& kind) {
  ClockContact c;
  c.serial = serial & 0xFFFFFFu;
  // Sent at 1000 and answered at 1400 gives 1200, which assumes both ways took equally long.
  c.pc_utc_ms = sent_utc_ms + (answered_utc_ms - sent_utc_ms) / 2;
  // Readings carry the same whole 2-second units, so both sides lose alike.
  int64_t logger_ms = logger_time_utc(2 * rtc_2sec, zone) * 1000;
  c.offset_ms = logger_ms - c.pc_utc_ms;
  c.kind = kind;
  return c;
}

std::string clock_contact_line(const ClockContact& c) {
  std::time_t s = std::time_t(c.pc_utc_ms / 1000);
  std::tm tm{};
  gmtime_r(&s, &tm);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &tm);
  // kind and pc_sync go in unescaped, so they must be short words without quotes or backslashes.
  char line[256];
  std::snprintf(line, sizeof line,
                "{\"serial\":\"%06X\",\"pc_time\":\"%s.%03dZ\",\"pc_time_ms\":%lld,"
                "\"offset_ms\":%lld,\"kind\":\"%s\",\"pc_clock_synchronised\":\"%s\"}",
                c.serial & 0xFFFFFFu, when, int(c.pc_utc_ms % 1000), (long long)c.pc_utc_ms,
                (long long)c.offset_ms, c.kind.c_str(),
                c.pc_sync.empty() ? "unknown" : c.pc_sync.c_str());
  return line;
}

int clock_contact_append(const std::string& path, const ClockContact& c) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  std::string l = clock_contact_line(c) + "\n";
  // One write of a short line: appends of two programs at once do not interleave.
  ssize_t n = ::write(fd, l.data(), l.size());
  int rc = ::close(fd);
  // A partial write counts as failure, and so does an error reported only at close.
  return n == ssize_t(l.size()) && rc == 0 ? 0 : -1;
}

int64_t pc_utc_ms_now() {
  // The system clock, not a steady one, because the contact needs calendar time.
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace qlx
