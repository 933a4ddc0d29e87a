#include "store/clock_drift.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>

namespace qlx::store {

namespace {

// An offset that moved by more than this beyond what the clock's rate explains is a jump; the
// clock's 2-second units account for the rest.
constexpr double kJumpMs = 4000;
// The unexplained rate allowed on top: the spread of a known rate, or twice the limit while the
// rate is not known yet.
constexpr double kRateSpreadPpm = 20;
// The clock counts in 2-second units: a rate is told once the contacts span so long that one
// unit is the limit's worth of drift.
double rate_span_ms(double limit_ppm) {
  return 2000.0 / (std::max(1.0, limit_ppm) * 1e-6);
}

struct LogContact {
  int64_t t_ms, offset_ms;
  std::string kind, pc_sync;
};

std::vector<LogContact> read_log(const std::string& path) {
  std::vector<LogContact> out;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    // A line cut by a crash or a hand edit is left out; the others still count.
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object()) continue;
    auto t = j.find("pc_time_ms"), o = j.find("offset_ms"), k = j.find("kind");
    if (t == j.end() || o == j.end() || k == j.end() || !t->is_number_integer() ||
        !o->is_number_integer() || !k->is_string())
      continue;
    std::string sync = j.value("pc_clock_synchronised", std::string("unknown"));
    if (sync != "yes" && sync != "no") sync = "unknown";
    out.push_back({t->get<int64_t>(), o->get<int64_t>(), k->get<std::string>(), sync});
  }
  return out;
}

// Contacts new to the store; the earliest PC time among them, if any.
std::optional<int64_t> take_log(SqlDb& db, int64_t logger_id, const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  std::optional<int64_t> earliest;
  for (const LogContact& c : read_log(path)) {
    auto r = db.query(
        "INSERT INTO clock_contacts (logger_id, t_ms, offset_ms, kind, pc_sync) VALUES ($1, $2, "
        "$3, $4, $5) ON CONFLICT DO NOTHING RETURNING t_ms",
        {logger_id, c.t_ms, c.offset_ms, c.kind, c.pc_sync});
    if (!r.empty()) earliest = std::min(earliest.value_or(c.t_ms), c.t_ms);
  }
  return earliest;
}

// The logger's time (Unix seconds, as readings are keyed) at a contact.
double logger_s(const ClockPoint& p) {
  return double(p.t_ms + p.offset_ms) / 1000.0;
}

int64_t bound(double logger_time_s) {
  return int64_t(std::ceil(logger_time_s));
}

// t_corrected = t - (a + b * (t - c)) over from <= t < to.
void correct_span(SqlDb& db, int64_t logger_id, int64_t from, int64_t to, double a, double b,
                  double c) {
  db.exec(
      "UPDATE readings SET t_corrected = t - CAST(ROUND(CAST($1 AS double precision) + "
      "CAST($2 AS double precision) * (t - CAST($3 AS double precision))) AS bigint) "
      "WHERE logger_id = $4 AND t >= $5 AND t < $6",
      {a, b, c, logger_id, from, to});
}

void correct_times(SqlDb& db, int64_t logger_id, const std::vector<ClockPoint>& pts, int64_t lo) {
  if (pts.empty()) return;
  const int64_t kMin = std::numeric_limits<int64_t>::min() / 4;
  const int64_t kMax = std::numeric_limits<int64_t>::max() / 4;
  auto span = [&](int64_t from, int64_t to, double a, double b, double c) {
    from = std::max(from, lo);
    if (from < to) correct_span(db, logger_id, from, to, a, b, c);
  };
  span(kMin, bound(logger_s(pts.front())), pts.front().offset_ms / 1000.0, 0, 0);
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    const ClockPoint &p = pts[i], &q = pts[i + 1];
    double lp = logger_s(p), lq = logger_s(q);
    int64_t from = bound(lp), to = bound(lq);
    // Across a set the old offset holds up to it: the clock moved at the set, not before.
    if (q.set || lq <= lp)
      span(from, to, p.offset_ms / 1000.0, 0, 0);
    else
      span(from, to, p.offset_ms / 1000.0, (q.offset_ms - p.offset_ms) / 1000.0 / (lq - lp), lp);
  }
  span(bound(logger_s(pts.back())), kMax, pts.back().offset_ms / 1000.0, 0, 0);
}

}  // namespace

// Least squares over points [from, to), once they span long enough.
std::optional<double> run_rate(const std::vector<ClockPoint>& points, size_t from, size_t to,
                               double limit_ppm) {
  if (to < from + 2) return std::nullopt;
  const ClockPoint& first = points[from];
  if (double(points[to - 1].t_ms - first.t_ms) < rate_span_ms(limit_ppm)) return std::nullopt;
  double sx = 0, sy = 0, sxx = 0, sxy = 0, n = double(to - from);
  for (size_t i = from; i < to; ++i) {
    double x = double(points[i].t_ms - first.t_ms), y = double(points[i].offset_ms);
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  double den = n * sxx - sx * sx;
  if (den <= 0) return std::nullopt;
  return (n * sxy - sx * sy) / den * 1e6;
}

namespace {

std::string fmt(const char* f, double v) {
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

void add_event(SqlDb& db, int64_t logger_id, int64_t readout_id, int64_t t_ms,
               const std::string& text) {
  db.exec(
      "INSERT INTO events (logger_id, t, kind, text, readout_id) VALUES ($1, $2, 'clock', $3, $4) "
      "ON CONFLICT DO NOTHING",
      {logger_id, t_ms / 1000, text, readout_id});
}

// A jump at each contact where the offset stepped; drift at the first contact of a run whose
// rate so far is beyond the limit. Kept once by the events' own key.
void clock_events(SqlDb& db, int64_t logger_id, int64_t readout_id,
                  const std::vector<ClockPoint>& pts, double limit) {
  size_t run = 0;
  bool told = false;
  for (size_t i = 0; i < pts.size(); ++i) {
    const ClockPoint& p = pts[i];
    if (p.jump)
      add_event(db, logger_id, readout_id, p.t_ms,
                "clock jumped by " + fmt("%+.0f", p.jump_s) + " s since the contact before");
    if (p.jump || p.set) {
      run = i;
      told = false;
      continue;
    }
    DriftReport r = drift_report(
        std::vector<ClockPoint>(pts.begin() + long(run), pts.begin() + long(i) + 1), limit);
    if (!told && r.rate_ppm && std::fabs(*r.rate_ppm) > limit) {
      told = true;
      add_event(db, logger_id, readout_id, p.t_ms,
                "clock drifts " + fmt("%+.1f", *r.rate_ppm) + " ppm (limit " + fmt("%g", limit) +
                    " ppm)");
    }
  }
}

}  // namespace

std::string clock_log_beside(const std::string& qlb_path) {
  std::filesystem::path dir = std::filesystem::path(qlb_path).parent_path();
  if (dir.filename() == "raw") dir = dir.parent_path();
  return (dir / "clock_contacts.jsonl").string();
}

std::vector<ClockPoint> clock_points(SqlDb& db, int64_t logger_id) {
  std::vector<ClockPoint> pts;
  for (const SqlRow& r : db.query("SELECT t_ms, offset_ms, kind, pc_sync FROM clock_contacts "
                                  "WHERE logger_id = $1 ORDER BY t_ms, kind",
                                  {logger_id})) {
    ClockPoint p;
    p.t_ms = as_int(r[0]);
    p.offset_ms = as_int(r[1]);
    p.kind = as_text(r[2]);
    p.pc_sync = as_text(r[3]);
    p.set = p.kind == "sync_after";
    pts.push_back(std::move(p));
  }
  return drift_report(std::move(pts), 50).points;
}

DriftReport drift_report(std::vector<ClockPoint> points, double limit_ppm) {
  DriftReport r;
  r.limit_ppm = limit_ppm;
  size_t run = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    ClockPoint& p = points[i];
    p.set = p.kind == "sync_after";
    p.rate_ppm.reset();
    p.jump = false;
    if (p.set) {
      run = i;
      continue;
    }
    if (i == 0) continue;
    const ClockPoint& q = points[i - 1];
    int64_t dt = p.t_ms - q.t_ms, dof = p.offset_ms - q.offset_ms;
    if (dt <= 0) continue;
    std::optional<double> known = run_rate(points, run, i, limit_ppm);
    double expected = known ? *known * 1e-6 * double(dt) : 0;
    double spread = (known ? kRateSpreadPpm : 2 * limit_ppm) * 1e-6 * double(dt);
    if (std::fabs(double(dof) - expected) > kJumpMs + spread) {
      p.jump = true;
      p.jump_s = (double(dof) - expected) / 1000.0;
      run = i;
      continue;
    }
    p.rate_ppm = double(dof) / double(dt) * 1e6;
  }
  if (!points.empty()) {
    r.rate_ppm = run_rate(points, run, points.size(), limit_ppm);
    if (r.rate_ppm) {
      r.rate_contacts = int(points.size() - run);
      r.rate_since_ms = points[run].t_ms;
    }
  }
  r.points = std::move(points);
  return r;
}

void clock_after_ingest(SqlDb& db, int64_t logger_id, int64_t readout_id,
                        const std::string& qlb_path, std::optional<int64_t> first_new_t,
                        double limit_ppm) {
  std::optional<int64_t> new_contact = take_log(db, logger_id, clock_log_beside(qlb_path));
  std::vector<ClockPoint> pts = clock_points(db, logger_id);
  if (pts.empty()) return;
  // From the contact before the earliest new one: the spans before are as they were.
  int64_t lo = std::numeric_limits<int64_t>::max();
  if (first_new_t) lo = *first_new_t;
  if (new_contact) {
    int64_t from = std::numeric_limits<int64_t>::min() / 4;
    for (const ClockPoint& p : pts)
      if (p.t_ms < *new_contact) from = int64_t(std::floor(logger_s(p)));
    lo = std::min(lo, from);
  }
  if (lo != std::numeric_limits<int64_t>::max()) correct_times(db, logger_id, pts, lo);
  if (new_contact) clock_events(db, logger_id, readout_id, pts, limit_ppm);
}

}  // namespace qlx::store
