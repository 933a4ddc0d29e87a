/*
 * Derives what the user is shown from the results of a load: a column's unit and alarm state, the
 * kind of a comment line, the shortened message list and the summary line. The functions work only
 * on the stored fields and change none of them.
 */
#include "viewer/csv/csv_types.h"

#include <cstdio>

namespace qlx {

std::string ChannelStats::stated_unit() const {
  if (!name.empty() && name.back() == ')') {
    // For "T1(degC)" the bracket is at 2 and the size is 8, so 4 characters from 3 give "degC". A
    // name that starts with its only bracket falls through to the colon.
    auto open = name.rfind('(');
    if (open != std::string::npos && open > 0) return name.substr(open + 1, name.size() - open - 2);
  }
  auto colon = name.find(':');
  return colon == std::string::npos ? std::string() : name.substr(colon + 1);
}

std::string ChannelStats::unit() const {
  std::string u = stated_unit();
  return u.empty() ? name : u;
}

// The limits are inclusive: a minimum equal to alarm_low is already an alarm.
bool ChannelStats::in_alarm() const {
  // A column without values has no minimum to compare, so it cannot be in alarm.
  return alarm_defined && count > 0 && (min <= alarm_low || max >= alarm_high);
}

EventKind event_kind(std::string_view line) {
  auto starts = [&](std::string_view p) { return line.substr(0, p.size()) == p; };
  if (starts("<TIME")) return EventKind::Time;
  if (starts("<FIRMWARE") || starts("<ERROR")) return EventKind::Fault;
  if (starts("<NEW PAR>")) return EventKind::NewPar;
  if (starts("<READOUT>") || starts("Alarms")) return EventKind::Readout;
  return EventKind::Other;
}

std::vector<CsvMessage> CsvResult::shown_messages() const {
  std::vector<CsvMessage> out;
  const CsvMessage* first_long = nullptr;
  int long_lines = 0;
  for (const CsvMessage& m : messages) {
    if (m.kind != CsvMessageKind::LineTooLong) {
      out.push_back(m);
      continue;
    }
    if (long_lines++ == 0) {
      // This points into messages, which stays unchanged here; a pointer into out could dangle
      // when out grows.
      first_long = &m;
      out.push_back(m);
    }
  }
  // A single long line keeps its own text.
  if (long_lines > 1) {
    for (CsvMessage& m : out) {
      if (m.kind != CsvMessageKind::LineTooLong) continue;
      char buf[160];
      std::snprintf(buf, sizeof buf, "%d Lines too long (ignored), the first is Line %d",
                    long_lines, first_long->line);
      m.text = buf;
    }
  }
  return out;
}

std::string CsvResult::summary() const {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%ld Lines, %d Channels, %ld Data, %ld Events", lines,
                column_count, data_lines(), event_lines);
  return buf;
}

}  // namespace qlx
